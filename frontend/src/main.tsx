import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './index.css';
import { I18nProvider } from './i18n';
import { ThemeButton } from './components/ThemeButton';
import { useTheme } from './lib/theme';

// Placeholder shell until the page shell lands.
function App() {
  const { theme, cycleTheme } = useTheme();
  return (
    <div className="flex h-screen items-center justify-center gap-4 text-2xl" data-testid="app-title">
      Quillmere
      <ThemeButton theme={theme} onCycle={cycleTheme} />
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <I18nProvider>
      <App />
    </I18nProvider>
  </StrictMode>,
);
