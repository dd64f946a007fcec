{
  "targets": [
    {
      "target_name": "barsmith",
      "sources": [
        "src/binding/main.cpp",
        "<!@(node -p \"require('fs').readdirSync('backend').filter(f => f.endsWith('.cpp')).sort().map(f => 'backend/' + f).join(' ')\")"
      ],
      "include_dirs": [
        "<!(node -e \"require('nan')\")",
        "backend"
      ],
      "cflags!": ["-fno-exceptions"],
      "cflags_cc!": ["-fno-exceptions", "-fno-rtti", "-std=gnu++17"],
      "cflags_cc": ["-std=c++17", "-fexceptions", "-Wall", "-Wextra", "-Wno-cast-function-type"]
    }
  ]
}
