import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// The page is served from the host's embedded tree (quillmere://app/) or by
// `vite preview` beside a host whose HTTP API is forwarded under /api. The
// forwarded requests must carry the host's own address as Host: the API
// refuses any other Host (DNS rebinding), so changeOrigin stays on.
const apiTarget = process.env.QM_API_TARGET;

export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: false,
    chunkSizeWarningLimit: 4000,
  },
  preview: apiTarget ? { proxy: { '/api': { target: apiTarget, changeOrigin: true } } } : undefined,
  server: apiTarget ? { proxy: { '/api': { target: apiTarget, changeOrigin: true } } } : undefined,
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.{ts,tsx}'],
    root: '.',
  },
});
