import { StrictMode, useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import './index.css';
import { I18nProvider } from './i18n';
import { App } from './App';
import { usePopupAutoFlip } from './hooks/usePopupAutoFlip';
import { ErrorBoundary } from './shell/ErrorBoundary';
import { startupLog } from './shell/startupLog';

function Root() {
  usePopupAutoFlip();
  return <App />;
}

// After the boundary: its effect runs once the first render (the page or the
// crash block) is committed and App's own mount effect has run.
function FirstCommit() {
  useEffect(() => startupLog.committed(), []);
  return null;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary>
      <I18nProvider>
        <Root />
      </I18nProvider>
    </ErrorBoundary>
    <FirstCommit />
  </StrictMode>,
);
startupLog.renderedAfter(2000);
