// Display texts of 100 000 formatted cells: the spreadsheet editor's number
// format engine (frontend/src/editors/spreadsheet/format), bundled with
// esbuild and run in Node's V8 (the engine Chromium runs it in).
//
//   node bench/sheet_numfmt_bench.mjs [cells]
//
// The cells cycle through the named tokens, number patterns, currency
// patterns and date patterns over numbers, day counts and date texts; the
// figure is the best of 20 passes over all of them after 5 warm-up passes.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const CELLS = Number(process.argv[2] ?? 100000);
const root = join(dirname(fileURLToPath(import.meta.url)), '..', 'frontend');
const dir = mkdtempSync(join(tmpdir(), 'qm-numfmt-bench-'));
try {
  const out = join(dir, 'numfmt.mjs');
  execFileSync(join(root, 'node_modules', '.bin', 'esbuild'), [join(root, 'src/editors/spreadsheet/format/numfmt.ts'), '--bundle', '--format=esm', `--outfile=${out}`], { stdio: 'ignore' });
  const { applyNumFmt } = await import(pathToFileURL(out).href);
  const tokens = ['int', '0.00', 'thousands', 'thousands2', 'percent', 'percent2', 'currency', '#,##0.000', '¥#,##0.00', '$0', '0.0%',
    'yyyy-mm-dd', 'yyyy年m月d日', 'yyyy-mm-dd hh:mm', 'mmm d, yyyy', '@', 'date'];
  const cells = [];
  for (let i = 0; i < CELLS; i++) {
    const token = tokens[i % tokens.length];
    const date = /y|h/.test(token);
    const value = date ? (i % 3 === 0 ? `2024-${(i % 12) + 1}-${(i % 28) + 1}` : String(40000 + (i % 9000) + (i % 7) / 8))
      : String(((i * 7919) % 1000003) / (i % 5 === 0 ? 1 : 100) - 5000);
    cells.push([value, token]);
  }
  let sink = 0;
  // Wall time, and the process's CPU time (which other work on a busy machine does not lengthen as much).
  const pass = () => {
    const c0 = process.cpuUsage();
    const t0 = performance.now();
    for (const [v, t] of cells) sink += applyNumFmt(v, t).length;
    const wall = performance.now() - t0;
    const c = process.cpuUsage(c0);
    return { wall, cpu: (c.user + c.system) / 1000 };
  };
  for (let i = 0; i < 5; i++) pass();
  const runs = Array.from({ length: 20 }, pass);
  const wall = runs.map((r) => r.wall).sort((a, b) => a - b);
  const cpu = runs.map((r) => r.cpu).sort((a, b) => a - b);
  console.log(`${CELLS} formatted cells, Node ${process.version}: wall best ${wall[0].toFixed(1)} ms, median ${wall[10].toFixed(1)} ms; CPU best ${cpu[0].toFixed(1)} ms, median ${cpu[10].toFixed(1)} ms (checksum ${sink})`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
