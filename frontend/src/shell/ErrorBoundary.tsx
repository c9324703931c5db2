// The page's last line of defence: a component that throws while rendering
// replaces the whole page with the error, and the host's log hears of it.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { reportToHost } from '../lib/hostReport';

interface State {
  error: unknown;
}

const describe = (e: unknown) => (e instanceof Error ? e.stack || e.message : String(e));

export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error ?? new Error('unknown') };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    reportToHost('BOUNDARY: ' + describe(error) + '\n' + (info.componentStack ?? ''));
  }

  render() {
    if (this.state.error === null) return this.props.children;
    // React sets this as text, never as markup: messages can carry file content.
    return (
      <pre
        data-testid="error-boundary"
        style={{ color: '#f44', background: '#111', padding: 16, margin: 0, minHeight: '100%', whiteSpace: 'pre-wrap' }}
      >
        {'前端崩溃：\n' + describe(this.state.error)}
      </pre>
    );
  }
}
