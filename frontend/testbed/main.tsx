// Test-only page: mounts one component demo chosen by ?demo=<name>, so the
// end-to-end tests can drive a component in real Chromium without the shell.
// Each demo is a file in ./demos exporting a default component.
import { StrictMode, type ComponentType } from 'react';
import { createRoot } from 'react-dom/client';
import './testbed.css';
import { I18nProvider } from '../src/i18n';

const modules = import.meta.glob<{ default: ComponentType }>('./demos/*.tsx', { eager: true });
const demos: Record<string, ComponentType> = {};
for (const [path, mod] of Object.entries(modules)) {
  demos[path.replace(/^.*\//, '').replace(/\.tsx$/, '')] = mod.default;
}

const name = new URLSearchParams(location.search).get('demo') ?? '';
const Demo = demos[name];
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <I18nProvider>
      {Demo ? <Demo /> : <div data-testid="testbed-missing">unknown demo "{name}": {Object.keys(demos).join(', ')}</div>}
    </I18nProvider>
  </StrictMode>,
);
