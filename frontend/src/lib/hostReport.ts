// Diagnostic lines of the page start for the host's log. The page's
// index.html installs the retrying sender first thing, so reports raised
// before the host object exists still arrive; without it (test pages) the
// line goes to the host only when the host is already there.
import { callHostQuietly } from '../services/host';

type Reporter = (text: string) => void;

export function reportToHost(text: string): void {
  const send = (window as unknown as { __qmReportToHost?: Reporter }).__qmReportToHost;
  if (typeof send === 'function') send(text);
  else callHostQuietly('LogError', text);
}
