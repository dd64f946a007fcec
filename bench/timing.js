'use strict';
// Calls per second of fn, called in batches of ten for `seconds`.
function callRate(fn, seconds) {
  let calls = 0;
  const start = process.hrtime.bigint();
  const end = start + BigInt(Math.round(seconds * 1e9));
  let now = start;
  while (now < end) {
    for (let i = 0; i < 10; i++) fn();
    calls += 10;
    now = process.hrtime.bigint();
  }
  return calls / (Number(now - start) / 1e9);
}

module.exports = { callRate };
