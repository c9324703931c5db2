// Stand-in for the ribbon, in its place above the pages: the font and size
// menus and the spelling check. The ribbon's tabs and groups take this slot.
import type { MouseEvent } from 'react';
import { Dropdown } from '../../../components/Dropdown';
import { useI18n } from '../../../i18n';
import type { ActiveState } from '../editor/activeState';
import { buildFontList, fontSizeEntries } from '../editor/fonts';

export interface RibbonPlaceholderProps {
  active: ActiveState;
  systemFonts: readonly string[];
  exec: (name: string, arg?: string) => void;
  onSpellCheck?: () => void;
  spellChecking?: boolean;
}

// A press in the ribbon never takes the focus (and the selection) from the editor.
const keepFocus = (e: MouseEvent) => e.preventDefault();

export function RibbonPlaceholder({ active, systemFonts, exec, onSpellCheck, spellChecking }: RibbonPlaceholderProps) {
  const { t, lang } = useI18n();
  const fonts = buildFontList(t('doc.font.default'), systemFonts, active.font);
  const sizes = fontSizeEntries(lang);
  return (
    <div className="flex items-center gap-2 border-b border-[var(--color-border)] bg-[var(--color-surface)] px-3 py-1.5" data-testid="doc-ribbon">
      <Dropdown
        value={active.font}
        options={fonts.map((f) => ({ label: f.label, value: f.value, fontFamily: f.value || undefined }))}
        onChange={(font) => exec('setFont', String(font))}
        title={t('doc.font')}
        testId="doc-font"
        style={{ width: 110 }}
      />
      <Dropdown
        value={active.size}
        options={sizes.map((s) => ({ label: s.label, value: s.value }))}
        onChange={(size) => exec('setFontSize', String(size))}
        title={t('doc.fontSize')}
        placeholder={t('doc.size.body')}
        testId="doc-font-size"
        style={{ width: 72 }}
      />
      {onSpellCheck && (
        <button
          type="button"
          className="btn btn-ghost px-2 py-1 text-[13px]"
          title={t('doc.spellRunTitle')}
          disabled={spellChecking}
          onMouseDown={keepFocus}
          onClick={onSpellCheck}
          data-testid="document-spellcheck"
        >
          {spellChecking ? t('doc.spellChecking') : t('doc.spell')}
        </button>
      )}
    </div>
  );
}
