import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { ErrorBoundary } from '../src/shell/ErrorBoundary';

afterEach(() => {
  cleanup();
  delete (window as unknown as { __qmReportToHost?: unknown }).__qmReportToHost;
});

function Thrower({ message }: { message: string }): never {
  throw new Error(message);
}

describe('ErrorBoundary', () => {
  it('replaces the page with the error as text and reports it with the component stack', () => {
    const reports: string[] = [];
    (window as unknown as { __qmReportToHost: (t: string) => void }).__qmReportToHost = (t) => reports.push(t);
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { getByTestId } = render(
      <ErrorBoundary>
        <div>
          <Thrower message={'bad <img src=x onerror=alert(1)> file'} />
        </div>
      </ErrorBoundary>,
    );
    quiet.mockRestore();
    const pre = getByTestId('error-boundary');
    expect(pre.textContent).toMatch(/^前端崩溃：\nError: bad <img src=x onerror=alert\(1\)> file/);
    expect(pre.querySelector('img')).toBeNull();
    expect(reports).toHaveLength(1);
    expect(reports[0]).toMatch(/^BOUNDARY: Error: bad <img src=x onerror=alert\(1\)> file\n/);
    expect(reports[0]).toContain('Thrower');
  });

  it('renders its children when nothing throws', () => {
    const { container } = render(<ErrorBoundary><p>fine</p></ErrorBoundary>);
    expect(container.textContent).toBe('fine');
  });
});
