// Builds the test-only pages of e2e/pages/*.html with the page's own Vite
// configuration into a temporary folder, beside a link to the built page's
// vendor scripts, so component tests run on real bundles without shipping
// test code in dist/.
import { build } from 'vite';
import { existsSync, mkdtempSync, readdirSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { distDir, frontendDir } from './harness.mjs';

let built;

export async function buildTestPages() {
  if (built) return built;
  const outDir = mkdtempSync(join(tmpdir(), 'qm-testpages-'));
  const pagesDir = join(frontendDir, 'e2e', 'pages');
  const input = Object.fromEntries(
    readdirSync(pagesDir).filter((f) => f.endsWith('.html')).map((f) => [f.replace(/\.html$/, ''), join(pagesDir, f)]),
  );
  await build({
    root: frontendDir,
    logLevel: 'error',
    build: { outDir, emptyOutDir: true, rollupOptions: { input } },
  });
  const vendor = join(distDir, 'vendor');
  if (existsSync(vendor)) symlinkSync(vendor, join(outDir, 'vendor'));
  built = { root: outDir, pagePath: (name) => `/e2e/pages/${name}.html` };
  return built;
}
