// Test page for the shared components: theme button, confirmation dialog
// under an editor's window key listener, editable and plain drop-downs.
import { useEffect, useState } from 'react';
import { useI18n } from '../../src/i18n';
import { ThemeButton } from '../../src/components/ThemeButton';
import { ConfirmDialog, type ConfirmChoice } from '../../src/components/ConfirmDialog';
import { Dropdown } from '../../src/components/Dropdown';
import { useTheme } from '../../src/lib/theme';
import { usePopupAutoFlip } from '../../src/hooks/usePopupAutoFlip';

declare global {
  interface Window {
    editorKeys: string[];
    choices: ConfirmChoice[];
    ownerTexts: string[];
  }
}
window.editorKeys = [];
window.choices = [];
window.ownerTexts = [];

const SIZES = [9, 10.5, 12, 14, 16, 24].map((n) => ({ label: String(n), value: n }));
const FONTS = [
  { label: 'Red', value: 'red', color: '#ff0000' },
  { label: 'Serif', value: 'serif', fontFamily: 'serif' },
  { label: 'Mono', value: 'mono', fontFamily: 'monospace' },
];

function Page() {
  usePopupAutoFlip();
  const { theme, cycleTheme } = useTheme();
  const { setLang } = useI18n();
  const [open, setOpen] = useState(false);
  const [size, setSize] = useState(12);
  const [font, setFont] = useState('red');

  // Stands in for a document editor listening on the window.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => window.editorKeys.push(e.key);
    window.addEventListener('keydown', onKey);
    document.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      document.removeEventListener('keydown', onKey);
    };
  }, []);

  return (
    <div style={{ padding: 16, height: '100vh', position: 'relative' }}>
      <ThemeButton theme={theme} onCycle={cycleTheme} />
      <button type="button" data-testid="lang-zh" onClick={() => setLang('zh')}>zh</button>
      <button type="button" data-testid="open-confirm" onClick={() => setOpen(true)}>open</button>
      <div data-testid="owner-size">{String(size)}</div>
      <Dropdown
        testId="size"
        editable
        inputMode="numeric"
        value={size}
        options={SIZES}
        inputValue={String(size)}
        onChange={(v) => setSize(v)}
        onInputChange={(text) => {
          window.ownerTexts.push(text);
          const n = parseFloat(text);
          // The owner normalises after every key, as an editor would.
          if (Number.isFinite(n)) setSize(n);
        }}
      />
      <div style={{ position: 'absolute', right: 4, bottom: 4 }}>
        <Dropdown testId="font" value={font} options={FONTS} onChange={setFont} />
      </div>
      <ConfirmDialog
        open={open}
        title="Unsaved Changes"
        message={'Line one\nLine two'}
        hint="hint"
        onChoice={(c) => {
          window.choices.push(c);
          setOpen(false);
        }}
      />
    </div>
  );
}

export default Page;
