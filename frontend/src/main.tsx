import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './index.css';
import { I18nProvider } from './i18n';
import { AboutPage } from './components/AboutPage';
import { ThemeButton } from './components/ThemeButton';
import { useTheme } from './lib/theme';
import { usePopupAutoFlip } from './hooks/usePopupAutoFlip';

// Placeholder shell until the page shell lands: the about page and the theme button.
function App() {
  usePopupAutoFlip();
  const { theme, cycleTheme } = useTheme();
  return (
    <div className="relative h-full" data-testid="app-title">
      <div className="absolute right-3 top-3 z-10">
        <ThemeButton theme={theme} onCycle={cycleTheme} />
      </div>
      <AboutPage />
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
