import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './index.css';
import { I18nProvider } from './i18n';
import { App } from './App';
import { usePopupAutoFlip } from './hooks/usePopupAutoFlip';
import { ErrorBoundary } from './shell/ErrorBoundary';
import { reportToHost } from './lib/hostReport';

function Root() {
  usePopupAutoFlip();
  return <App />;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary>
      <I18nProvider>
        <Root />
      </I18nProvider>
    </ErrorBoundary>
  </StrictMode>,
);
setTimeout(() => reportToHost('FRONTEND_RENDERED_OK'), 2000);
