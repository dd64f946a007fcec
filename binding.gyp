{
  "targets": [
    {
      "target_name": "barsmith",
      "sources": [
        "src/binding/main.cpp",
        "src/binding/png_deflate.cpp",
        "<!@(node -p \"require('fs').readdirSync('backend', { recursive: true }).filter(f => f.endsWith('.cpp') && !f.startsWith('tests')).sort().map(f => 'backend/' + f).join(' ')\")"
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
