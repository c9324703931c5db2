import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { resolve } from 'node:path';

// Builds the test-only component page into dist-testbed; never shipped.
export default defineConfig({
  root: resolve(__dirname, 'testbed'),
  plugins: [react(), tailwindcss()],
  base: '/',
  logLevel: 'error',
  build: { outDir: resolve(__dirname, 'dist-testbed'), emptyOutDir: true, chunkSizeWarningLimit: 8000 },
});
