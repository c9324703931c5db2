// LibreOffice's whole-process conversion of a file to PDF, the peer of the
// document benchmarks: its own profile and home, so runs of it share only
// what they make themselves (a first run makes the profile warm).
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';

/** `convert()` times one `soffice --convert-to pdf` of `file` in ms; `pages()` counts the PDF's pages; `done()` removes the profile. */
export function sofficePdf(file) {
  const dir = mkdtempSync(join(tmpdir(), 'qm-bench-lo-'));
  const convert = () => {
    const t0 = performance.now();
    const conv = spawnSync('soffice', [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', 'pdf', '--outdir', dir, file], {
      encoding: 'utf8', env: { ...process.env, HOME: dir }, timeout: 600000,
    });
    if (conv.status !== 0) throw new Error(conv.stderr);
    return performance.now() - t0;
  };
  const pdf = join(dir, basename(file).replace(/\.docx$/, '.pdf'));
  const pages = () => Number(/Pages:\s+(\d+)/.exec(spawnSync('pdfinfo', [pdf], { encoding: 'utf8' }).stdout)?.[1]);
  return { convert, pages, done: () => rmSync(dir, { recursive: true, force: true }) };
}
