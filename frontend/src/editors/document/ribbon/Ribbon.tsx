// The document editor's ribbon: five tabs of controls over the live selection.
// Every control only calls the editor's commands; a press never takes the
// focus from the text, so a cell selection survives it.
import { useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { Dropdown } from '../../../components/Dropdown';
import { useI18n } from '../../../i18n';
import { clampZoom, ZOOM_MAX, ZOOM_MIN } from '../../../lib/settings';
import { openNewWindow } from '../../../services/host';
import { activeWrapMode, insertPicture, isPictureFile, pictureSize, SHAPES, SYMBOLS, WORD_ART_PRESETS, WRAP_MODES } from '../commands/insert';
import { fontSizeFromInput } from '../commands/marks';
import { borderHas, lineHeightFromInput } from '../commands/paragraph';
import type { FormatPainter } from '../commands/painter';
import type { ActiveState } from '../editor/activeState';
import { buildFontList, fontSizeEntries } from '../editor/fonts';
import type { FlagPreference, ViewPreferences } from '../editor/preferences';
import type { EditorView } from 'prosemirror-view';
import { ParagraphDialog } from './ParagraphDialog';
import { ColorGrid, keepFocus, NO_DRAG, RibbonButton, RibbonGroup, RibbonPopup } from './parts';
import * as I from './ribbonIcons';
import {
  CHAR_SPACINGS, COLORS, EYE_CARE_COLOR, HL_COLORS, LETTER_SPACINGS, LINE_HEIGHTS, PAPER_COLORS, RIBBON_TABS, SHADING_SWATCHES,
  type PanelName, type RibbonTab,
} from './constants';

export interface RibbonProps {
  active: ActiveState;
  systemFonts: readonly string[];
  getView: () => EditorView | null;
  painter: FormatPainter | null;
  exec: (name: string, arg?: string) => void;
  panel: PanelName | null;
  setPanel: (panel: PanelName | null) => void;
  tab: RibbonTab;
  setTab: (tab: RibbonTab) => void;
  prefs: ViewPreferences;
  setFlag: (name: FlagPreference, on: boolean) => void;
  setBgColor: (color: string) => void;
  zoom: number;
  setZoom: (zoom: number) => void;
  watermark: string;
  setWatermark: (text: string) => void;
  /** The page width less the left and right margins, in px. */
  contentWidth: number;
  toast: (message: string) => void;
  onSpellCheck?: () => void;
  spellChecking?: boolean;
  /** Toggles the find bar; the find buttons are disabled without it. */
  onToggleFind?: () => void;
  findOpen?: boolean;
  /** Opens the style gallery. */
  onOpenStyles?: () => void;
  /** Controls of the page tools and the formula editor, in their groups' places. */
  slots?: Partial<Record<'formula' | 'toc' | 'pageSetup' | 'headerFooter' | 'printPreview', ReactNode>>;
  /** The review tools' controls: the Review tab's groups, the recording switch, comment and footnote. */
  review?: {
    groups: () => ReactNode;
    trackButton: (small: boolean, testId: string) => ReactNode;
    addComment: () => void;
    addFootnote: () => void;
  };
}

const PAINTER_LOCKED = '（锁定：连续刷，再次双击或 Esc 退出）';
const PAINTER_UNLOCKED = '（单击开启/关闭，双击锁定连续刷）';

function usePainter(painter: FormatPainter | null) {
  return useSyncExternalStore(
    (fn) => painter?.subscribe(fn) ?? (() => undefined),
    () => painter?.current ?? null,
  );
}

/** Reads a picture file as a data URI and probes its natural size (null when it cannot be read as a picture). */
function readPicture(file: File): Promise<{ src: string; size: { width: number; height: number } | null }> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onerror = () => reject(reader.error);
    reader.onload = () => {
      const src = String(reader.result ?? '');
      const img = new Image();
      img.onload = () => resolve({ src, size: { width: img.naturalWidth, height: img.naturalHeight } });
      img.onerror = () => resolve({ src, size: null });
      img.src = src;
    };
    reader.readAsDataURL(file);
  });
}

export function Ribbon(props: RibbonProps) {
  const { t, lang } = useI18n();
  const { active, exec, panel, setPanel, tab, prefs } = props;
  const painter = usePainter(props.painter);
  const [collapsed, setCollapsed] = useState(prefs.ribbonCollapsed);
  const [paraDialog, setParaDialog] = useState(false);
  const fileRef = useRef<HTMLInputElement | null>(null);
  const typed = useRef<Record<string, string | null>>({});
  const [symbolCat, setSymbolCat] = useState<string>('greek');

  // Escape releases a locked painter.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') props.painter?.escape();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [props.painter]);

  const toggle = (name: PanelName) => setPanel(panel === name ? null : name);
  const focusEditor = () => props.getView()?.focus();
  const para = active.para;
  const marks = active.marks;
  const isOn = (m: string) => marks.has(m);
  const headingActive = [1, 2, 3].find((l) => marks.has(`heading-${l}`));
  const bodyActive = marks.size === 0 || (marks.size === 1 && !headingActive);

  const btn = (name: string, icon: ReactNode, label: string, extra: { active?: boolean; title?: string; small?: boolean; arg?: string; disabled?: boolean } = {}) => (
    <RibbonButton
      key={name}
      icon={icon}
      label={label}
      title={extra.title}
      small={extra.small}
      active={extra.active}
      disabled={extra.disabled}
      testId={`doc-btn-${name}`}
      onClick={() => exec(name, extra.arg)}
    />
  );
  const off = (id: string, icon: ReactNode, label: string) => <RibbonButton key={id} icon={icon} label={label} disabled testId={`doc-btn-${id}`} />;

  const box = (
    id: string,
    opts: { value: string; options: { label: string; value: string }[]; placeholder?: string; width: number; title: string; apply: (text: string) => void },
  ) => (
    <Dropdown
      editable
      value={opts.value}
      inputValue={opts.value}
      options={opts.options}
      placeholder={opts.placeholder}
      title={opts.title}
      testId={id}
      style={{ width: opts.width }}
      onChange={(v) => {
        opts.apply(String(v));
        focusEditor();
      }}
      onInputChange={(text) => {
        typed.current[id] = text;
      }}
      onInputBlur={() => {
        const text = typed.current[id];
        typed.current[id] = null;
        if (text !== null && text !== undefined) opts.apply(text);
      }}
    />
  );

  const panelBox = (name: PanelName, content: ReactNode, width?: number) =>
    panel === name ? (
      <RibbonPopup style={{ width, ...NO_DRAG }} testId={`doc-panel-${name}`} onMouseDown={(e) => {
        if ((e.target as HTMLElement).tagName !== 'INPUT') e.preventDefault();
      }}>
        {content}
      </RibbonPopup>
    ) : null;

  const sizeText = active.size.replace(/px$/, '');
  const fonts = buildFontList(t('doc.font.default'), props.systemFonts, active.font);
  const sizes = fontSizeEntries(lang);

  const onPicture = async (file: File | undefined) => {
    if (!file) return;
    if (!isPictureFile(file)) {
      props.toast(t('doc.imageOnly'));
      return;
    }
    let picture: Awaited<ReturnType<typeof readPicture>>;
    try {
      picture = await readPicture(file);
    } catch {
      return;
    }
    const view = props.getView();
    if (!view || view.isDestroyed) return;
    view.dispatch(insertPicture(view.state, picture.src, pictureSize(picture.size, props.contentWidth)));
    view.focus();
  };

  const newWindow = openNewWindow;

  const applyWatermark = () => {
    const answer = window.prompt(t('doc.prompt.watermark'), props.watermark);
    if (answer !== null) props.setWatermark(answer);
    focusEditor();
  };

  const home = (
    <>
      <RibbonGroup label={t('doc.clipboard')}>
        {btn('undo', '↶', t('doc.undo'), { title: 'Ctrl+Z' })}
        {btn('redo', '↷', t('doc.redo'), { title: 'Ctrl+Y' })}
        <RibbonButton
          icon="🖌"
          label={t('doc.formatPainter')}
          title={t('doc.formatPainter') + (painter?.locked ? PAINTER_LOCKED : PAINTER_UNLOCKED)}
          active={!!painter}
          testId="doc-btn-painter"
          onClick={() => props.painter?.click()}
          onDoubleClick={() => props.painter?.double()}
        />
        {btn('clearFormat', '⌫', t('doc.clearFormat'))}
      </RibbonGroup>
      <RibbonGroup label={t('doc.font')}>
        <Dropdown
          value={active.font}
          options={fonts.map((f) => ({ label: f.label, value: f.value, fontFamily: f.value || undefined }))}
          onChange={(font) => exec('setFont', String(font))}
          title={t('doc.font')}
          testId="doc-font"
          style={{ width: 110 }}
        />
        <RibbonButton small icon="A-" title="-" testId="doc-btn-fontSmaller" onClick={() => exec('bumpFontSize', '-1')} />
        <RibbonButton small icon="A+" title="+" testId="doc-btn-fontBigger" onClick={() => exec('bumpFontSize', '1')} />
        {box('doc-font-size', {
          value: sizeText,
          options: sizes.map((s) => ({ label: s.label, value: s.value })),
          placeholder: t('doc.size.body').replace(/px$/, ''),
          width: 72,
          title: t('doc.fontSize'),
          apply: (text) => {
            const size = fontSizeFromInput(text);
            if (size !== null) exec('setFontSize', size);
            focusEditor();
          },
        })}
        {box('doc-char-spacing', {
          value: active.spacing,
          options: CHAR_SPACINGS.map((v) => ({ label: v, value: v })),
          width: 72,
          title: t('doc.charSpacing'),
          apply: (text) => {
            exec('setCharSpacing', text);
            focusEditor();
          },
        })}
        {btn('bold', <b>B</b>, t('doc.bold'), { active: isOn('bold'), small: true })}
        {btn('italic', <i>I</i>, t('doc.italic'), { active: isOn('italic'), small: true })}
        {btn('underline', <u>U</u>, t('doc.underline'), { active: isOn('underline'), small: true })}
        {btn('strikethrough', <s>S</s>, t('doc.strikethrough'), { active: isOn('strikethrough'), small: true })}
        {btn('superscript', <I.IconSuperscript />, t('doc.superscript'), { active: isOn('superscript'), small: true })}
        {btn('subscript', <I.IconSubscript />, t('doc.subscript'), { active: isOn('subscript'), small: true })}
        <span className="relative">
          <RibbonButton small icon={<I.IconFontColor color={active.color || '#111111'} />} label={t('doc.textColor')} testId="doc-btn-textColor" onClick={() => toggle('textColor')} />
          {panelBox(
            'textColor',
            <ColorGrid
              testId="doc-colors-text"
              colors={COLORS}
              onPick={(c) => {
                exec('setTextColor', c);
                setPanel(null);
              }}
              onClear={() => exec('clearTextColor')}
              clearLabel={t('doc.autoColor')}
              customLabel={t('doc.customColor')}
            />,
          )}
        </span>
        <span className="relative">
          <RibbonButton small icon={<I.IconHighlight />} label={t('doc.highlight')} testId="doc-btn-highlight" onClick={() => toggle('highlight')} />
          {panelBox(
            'highlight',
            <ColorGrid
              testId="doc-colors-highlight"
              colors={HL_COLORS}
              onPick={(c) => {
                exec('setHighlight', c);
                setPanel(null);
              }}
              onClear={() => {
                exec('setHighlight', '');
                setPanel(null);
              }}
              clearLabel={t('doc.noColor')}
            />,
          )}
        </span>
      </RibbonGroup>
      <RibbonGroup label={t('doc.paragraph')}>
        {btn('paragraph', '¶', t('doc.body'), { active: bodyActive, small: true })}
        {btn('h1', 'H1', t('doc.heading1'), { active: headingActive === 1, small: true })}
        {btn('h2', 'H2', t('doc.heading2'), { active: headingActive === 2, small: true })}
        {btn('h3', 'H3', t('doc.heading3'), { active: headingActive === 3, small: true })}
        {btn('align:left', <I.IconAlignLeft />, t('doc.alignLeft'), { active: para.align === 'left', small: true })}
        {btn('align:center', <I.IconAlignCenter />, t('doc.alignCenter'), { active: para.align === 'center', small: true })}
        {btn('align:right', <I.IconAlignRight />, t('doc.alignRight'), { active: para.align === 'right', small: true })}
        {btn('align:justify', <I.IconAlignJustify />, t('doc.alignJustify'), { active: para.align === 'justify', small: true })}
        {btn('bulletList', <I.IconBulletList />, t('doc.bulletList'), { small: true })}
        {btn('orderedList', <I.IconNumberList />, t('doc.orderedList'), { small: true })}
        {btn('indentMore', <I.IconIndentInc />, t('doc.indentMore'), { small: true })}
        {btn('indentLess', <I.IconIndentDec />, t('doc.indentLess'), { small: true })}
        <RibbonButton small icon="⚙" label={t('doc.paraDialog')} testId="doc-btn-paraDialog" onClick={() => setParaDialog(true)} />
        {box('doc-line-height', {
          value: String(para.lineHeight ?? ''),
          options: [{ label: '—', value: '' }, ...LINE_HEIGHTS],
          placeholder: '1.5',
          width: 80,
          title: t('doc.lineSpacing'),
          apply: (text) => {
            const v = lineHeightFromInput(text);
            if (v !== null) exec('lineHeight', v);
          },
        })}
        {box('doc-letter-spacing', {
          value: String(para.letterSpacing ?? ''),
          options: LETTER_SPACINGS.map((s) => ({ label: t(s.key), value: s.value })),
          width: 80,
          title: t('doc.charSpacing'),
          apply: (text) => exec('letterSpacing', text),
        })}
        {btn('spaceBefore', <I.IconSpaceBefore />, t('doc.spaceBefore'), { small: true })}
        {btn('spaceAfter', <I.IconSpaceAfter />, t('doc.spaceAfter'), { small: true })}
      </RibbonGroup>
      <RibbonGroup label={t('doc.styles')}>
        <RibbonButton icon="Aa" label={t('doc.styleGallery')} disabled={!props.onOpenStyles} testId="doc-btn-styleGallery" onClick={() => props.onOpenStyles?.()} />
      </RibbonGroup>
    </>
  );

  const insert = (
    <>
      <RibbonGroup label={t('doc.table')}>{btn('insertTable', '▦', t('doc.table'))}</RibbonGroup>
      <RibbonGroup label={t('doc.image')}>
        <RibbonButton icon="🖼" label={t('doc.image')} testId="doc-btn-image" onClick={() => fileRef.current?.click()} />
        <input
          ref={fileRef}
          type="file"
          accept="image/*"
          hidden
          data-testid="doc-image-input"
          onChange={(e) => {
            void onPicture(e.target.files?.[0]);
            e.target.value = '';
          }}
        />
        <Dropdown
          value={(() => {
            const v = props.getView();
            return v ? activeWrapMode(v.state) : 'inline';
          })()}
          options={WRAP_MODES.map((m) => ({
            value: m,
            label: t({ inline: 'doc.wrapInline', left: 'doc.wrapSquareLeft', right: 'doc.wrapSquareRight', topBottom: 'doc.wrapTopBottom', behind: 'doc.wrapBehind', front: 'doc.wrapFront' }[m]),
          }))}
          onChange={(m) => exec(`imgWrapMode:${m}`)}
          testId="doc-wrap-mode"
          style={{ width: 110 }}
        />
        {btn('horizontalRule', '―', t('doc.horizontalRule'))}
        {btn('pageBreak', '⤓', t('doc.pageBreak'))}
        {btn('pageBreakRestart', '§', t('doc.pageBreakRestart'), { title: t('doc.pageBreakRestartTitle') })}
      </RibbonGroup>
      <RibbonGroup label={t('doc.shapes')}>
        <span className="relative">
          <RibbonButton icon="◇" label={t('doc.shapes')} testId="doc-btn-shapes" onClick={() => toggle('shapes')} />
          {panelBox(
            'shapes',
            <div style={{ display: 'grid', gridTemplateColumns: 'repeat(4, 1fr)', gap: 4 }}>
              {SHAPES.map((s) => (
                <button key={s.name} type="button" className="qm-doc-menu-item" title={t(s.label)} style={NO_DRAG} data-testid={`doc-shape-${s.name}`}
                  onClick={() => {
                    exec(`shape:${s.name}`);
                    setPanel(null);
                  }}>
                  <span style={{ fontSize: 18 }}>{s.glyph}</span>
                </button>
              ))}
            </div>,
          )}
        </span>
      </RibbonGroup>
      <RibbonGroup label={t('doc.wordArt')}>
        <span className="relative">
          <RibbonButton icon="A" label={t('doc.wordArt')} testId="doc-btn-wordArt" onClick={() => toggle('wordArt')} />
          {panelBox(
            'wordArt',
            <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 64px)', gap: 6 }}>
              {WORD_ART_PRESETS.map((p, i) => (
                <button key={p.label} type="button" className="qm-doc-menu-item" title={t(p.label)} style={{ ...NO_DRAG, color: p.color, fontWeight: 700, fontSize: 18 }} data-testid={`doc-wordart-${i}`}
                  onClick={() => {
                    const view = props.getView();
                    const before = view?.state.doc;
                    exec(`wordArt:${i}`);
                    if (view && view.state.doc !== before) setPanel(null);
                  }}>
                  {t(p.label).charAt(0)}a
                </button>
              ))}
            </div>,
          )}
        </span>
      </RibbonGroup>
      <RibbonGroup label={t('doc.flowchart')}>{btn('flowchart', '⇢', t('doc.flowchart'))}</RibbonGroup>
      <RibbonGroup label={t('doc.text')}>
        {btn('textBox', '▭', t('doc.textBox'))}
        {props.slots?.formula ?? off('formula', '∑', t('doc.formula'))}
        <span className="relative">
          <RibbonButton icon="Ω" label={t('doc.symbols')} testId="doc-btn-symbols" onClick={() => toggle('symbols')} />
          {panelBox(
            'symbols',
            <div>
              <div className="mb-2 flex flex-wrap gap-1">
                {SYMBOLS.map((c) => (
                  <button key={c.id} type="button" className={`qm-doc-menu-item${symbolCat === c.id ? ' active' : ''}`} style={NO_DRAG} onClick={() => setSymbolCat(c.id)} data-testid={`doc-symcat-${c.id}`}>
                    {t(`sym.${c.id}`)}
                  </button>
                ))}
              </div>
              <div style={{ display: 'grid', gridTemplateColumns: 'repeat(8, 28px)', gap: 2, maxHeight: 200, overflowY: 'auto' }}>
                {[...(SYMBOLS.find((c) => c.id === symbolCat)?.chars ?? '')].map((ch) => (
                  <button key={ch} type="button" className="qm-doc-swatch" style={{ width: 28, height: 28, ...NO_DRAG }} data-testid="doc-symbol" onClick={() => exec('symbol', ch)}>
                    {ch}
                  </button>
                ))}
              </div>
            </div>,
          )}
        </span>
      </RibbonGroup>
      <RibbonGroup label={t('doc.link')}>
        {btn('bookmark', '🔖', t('doc.bookmark'))}
        {btn('link', '🔗', t('doc.hyperlink'))}
      </RibbonGroup>
      <RibbonGroup label={t('doc.toc')}>
        {props.slots?.toc ?? (
          <>
            {off('autoToc', '☰', t('doc.autoToc'))}
            {off('updateToc', '⟳', t('doc.updateToc'))}
            {off('manualToc', '✎', t('doc.manualToc'))}
          </>
        )}
      </RibbonGroup>
      <RibbonGroup label={t('doc.annotation')}>
        {props.review ? <RibbonButton icon="¹" label={t('doc.footnote')} testId="doc-btn-footnote" onClick={props.review.addFootnote} /> : off('footnote', '¹', t('doc.footnote'))}
        {props.review ? <RibbonButton icon="💬" label={t('doc.addComment')} testId="doc-btn-comment" onClick={props.review.addComment} /> : off('comment', '💬', t('doc.addComment'))}
      </RibbonGroup>
    </>
  );

  const layout = (
    <>
      <RibbonGroup label={t('doc.border')}>
        {btn('borderAll', '▣', t('doc.tblBorderAll'), { active: para.border === 'all', small: true })}
        {(['top', 'right', 'bottom', 'left'] as const).map((side) =>
          btn(`border:${side}`, { top: '▔', right: '▕', bottom: '▁', left: '▏' }[side], t(`doc.tblBorder${side[0].toUpperCase()}${side.slice(1)}`), { active: borderHas(para.border, side), small: true }),
        )}
      </RibbonGroup>
      <RibbonGroup label={t('doc.shading')}>
        <span className="relative">
          <RibbonButton icon={<I.IconShading color={String(para.shading || '') || undefined} />} label={t('doc.shading')} testId="doc-btn-shading" onClick={() => toggle('shading')} />
          {panelBox(
            'shading',
            <div className="flex gap-1">
              {SHADING_SWATCHES.map((c) => (
                <button key={c || 'none'} type="button" className="qm-doc-swatch" title={c || t('doc.noColor')} style={{ width: 20, height: 20, background: c || '#ffffff', ...NO_DRAG }} data-testid={`doc-shading-${c || 'none'}`}
                  onClick={() => {
                    exec('shading', c);
                    setPanel(null);
                  }}
                />
              ))}
            </div>,
          )}
        </span>
      </RibbonGroup>
      <RibbonGroup label={t('doc.layout')}>
        {btn('dropCap', 'A͟', t('doc.dropCap'), { active: !!para.dropCap })}
        {btn('toggleRTL', '⇤', 'RTL', { active: !!para.rtl })}
        <RibbonButton icon="💧" label={t('doc.watermark')} testId="doc-btn-watermark" onClick={applyWatermark} />
      </RibbonGroup>
      <RibbonGroup label={t('doc.pageSetup')}>
        {props.slots?.pageSetup ?? (
          <>
            {off('paperSize', '📄', t('doc.pageSetup'))}
            {off('orientation', '⟲', t('doc.landscape'))}
            {off('margins', '⊡', t('doc.margins'))}
            {off('columns', '⫼', t('doc.columns'))}
            {off('lineNumbers', '#', t('doc.lineNumber'))}
          </>
        )}
        <RibbonButton icon="⤓" label={t('doc.pageBreakInsert')} title={t('doc.pageBreakInsertTitle')} testId="doc-btn-pageBreakInsert" onClick={() => exec('pageBreak')} />
      </RibbonGroup>
      <RibbonGroup label={t('doc.headerFooter')}>
        {props.slots?.headerFooter ?? (
          <>
            {off('header', '▔', t('doc.header'))}
            {off('footer', '▁', t('doc.footer'))}
            {off('pageNum', '#', t('doc.pageNum'))}
          </>
        )}
      </RibbonGroup>
      <RibbonGroup label="公文 GB/T 9704">
        {btn('officialTemplate', '📜', '公文模板', { title: '应用 GB/T 9704-2012 政府公文标准排版' })}
        {btn('redBottom', <span style={{ color: '#dc2626' }}>━</span>, '红头线', { title: '红色分隔线', active: para.border === 'redBottom' })}
      </RibbonGroup>
    </>
  );

  const review = (
    <>
      <RibbonGroup label={t('doc.proofing')}>
        <RibbonButton icon="ABC" label={props.spellChecking ? t('doc.spellChecking') : t('doc.spell')} title={t('doc.spellRunTitle')} testId="document-spellcheck" disabled={!props.onSpellCheck || props.spellChecking} onClick={() => props.onSpellCheck?.()} />
        <RibbonButton icon="🔍" label={t('doc.findReplace')} active={props.findOpen} disabled={!props.onToggleFind} testId="doc-btn-findReplace" onClick={() => props.onToggleFind?.()} />
      </RibbonGroup>
      <RibbonGroup label={t('doc.revision')}>{off('trackChangesReview', '✏️', t('doc.trackChanges'))}</RibbonGroup>
      <RibbonGroup label={t('doc.changesNav')}>
        {off('prevChange', '↑', t('doc.prevChange'))}
        {off('nextChange', '↓', t('doc.nextChange'))}
        {off('accept', '✓', t('doc.accept'))}
        {off('reject', '✗', t('doc.reject'))}
      </RibbonGroup>
      <RibbonGroup label={t('doc.changesAll')}>
        {off('acceptAll', '✓✓', t('doc.acceptAll'))}
        {off('rejectAll', '✗✗', t('doc.rejectAll'))}
      </RibbonGroup>
      <RibbonGroup label={t('doc.wordCount')}>{off('wordCount', '#', t('doc.wordCount'))}</RibbonGroup>
      <RibbonGroup label={t('doc.compareProtect')}>
        {off('compare', '⇄', t('doc.compare'))}
        {off('protect', '🔒', t('doc.protect'))}
      </RibbonGroup>
    </>
  );

  const zoomBy = (d: number) => props.setZoom(clampZoom(props.zoom + d));
  const view = (
    <>
      <RibbonGroup label={t('doc.zoom')}>
        <RibbonButton small icon="−" label={t('doc.zoomOut')} testId="doc-zoom-out" disabled={props.zoom <= ZOOM_MIN} onClick={() => zoomBy(-10)} />
        {box('doc-zoom', {
          value: String(props.zoom),
          options: [50, 75, 100, 125, 150, 200, 300].map((z) => ({ label: `${z}%`, value: String(z) })),
          width: 72,
          title: t('doc.zoom'),
          apply: (text) => props.setZoom(clampZoom(text.replace('%', '').trim())),
        })}
        <RibbonButton small icon="+" label={t('doc.zoomIn')} testId="doc-zoom-in" disabled={props.zoom >= ZOOM_MAX} onClick={() => zoomBy(10)} />
        <RibbonButton icon="100%" label="100%" testId="doc-zoom-100" onClick={() => props.setZoom(100)} />
      </RibbonGroup>
      <RibbonGroup label={t('doc.pageBg')}>
        <span className="relative">
          <RibbonButton icon={<span className="qm-doc-swatch inline-block" style={{ width: 14, height: 14, background: prefs.bgColor }} />} label={t('doc.pageBg')} testId="doc-btn-pageBg" onClick={() => toggle('pageBg')} />
          {panelBox(
            'pageBg',
            <div className="flex flex-col gap-1">
              {PAPER_COLORS.map((c) => (
                <button key={c.color} type="button" className="qm-doc-menu-item" style={NO_DRAG} data-testid={`doc-bg-${c.color.slice(1)}`}
                  onClick={() => {
                    props.setBgColor(c.color);
                    props.setFlag('eyeCare', c.color === EYE_CARE_COLOR);
                    setPanel(null);
                  }}>
                  <span className="qm-doc-swatch inline-block" style={{ width: 14, height: 14, background: c.color }} />
                  {t(c.key)}
                </button>
              ))}
            </div>,
          )}
        </span>
        <RibbonButton icon="👁" label={t('doc.eyeCare')} title={t('doc.eyeCareTitle')} active={prefs.eyeCare} testId="doc-btn-eyeCare"
          onClick={() => {
            const on = !prefs.eyeCare;
            props.setFlag('eyeCare', on);
            props.setBgColor(on ? EYE_CARE_COLOR : '#ffffff');
          }}
        />
      </RibbonGroup>
      <RibbonGroup label={t('doc.show')}>
        <RibbonButton icon="¶" label={t('doc.showMarks')} title={t('doc.showMarksTitle')} active={prefs.showMarks} testId="doc-btn-showMarks" onClick={() => props.setFlag('showMarks', !prefs.showMarks)} />
        <RibbonButton icon="📏" label={t('doc.ruler')} title={t('doc.rulerTitle')} active={prefs.showRuler} testId="doc-btn-showRuler" onClick={() => props.setFlag('showRuler', !prefs.showRuler)} />
        <RibbonButton icon="▦" label={t('doc.gridlines')} title={t('doc.gridlinesTitle')} active={prefs.showGridlines} testId="doc-btn-showGridlines" onClick={() => props.setFlag('showGridlines', !prefs.showGridlines)} />
        <RibbonButton icon="☰" label={t('doc.navPane')} title={t('doc.navPaneTitle')} active={prefs.showNav} testId="doc-btn-showNav" onClick={() => props.setFlag('showNav', !prefs.showNav)} />
      </RibbonGroup>
      <RibbonGroup label={t('doc.window')}>
        <RibbonButton icon="🪟" label={t('doc.newWindow')} title={t('doc.newWindowTitle')} testId="doc-btn-newWindow" onClick={newWindow} />
      </RibbonGroup>
      <RibbonGroup label={t('doc.preview')}>{props.slots?.printPreview ?? off('printPreview', '🖨', t('doc.printPreview'))}</RibbonGroup>
    </>
  );

  const bodies: Record<RibbonTab, ReactNode> = { home, insert, layout, review: props.review ? props.review.groups() : review, view };
  const DRAG = { ['--window-drag' as string]: 'drag' };

  return (
    <div className="qm-doc-ribbon" data-testid="doc-ribbon">
      <div className="qm-doc-tabbar flex items-center" style={DRAG} data-testid="doc-ribbon-tabs">
        {RIBBON_TABS.map((id) => (
          <button key={id} type="button" className={`ribbon-tab-btn${tab === id ? ' active' : ''}`} style={NO_DRAG} data-testid={`doc-tab-${id}`} onMouseDown={keepFocus}
            onClick={() => {
              props.setTab(id);
              setPanel(null);
            }}>
            {t(`doc.ribbon.${id}`)}
          </button>
        ))}
        <span className="flex-1" />
        <RibbonButton small icon="🔍" label={t('doc.find')} title={`${t('doc.find')} (Ctrl+F)`} active={props.findOpen} disabled={!props.onToggleFind} testId="doc-btn-find" onClick={() => props.onToggleFind?.()} />
        {props.review ? props.review.trackButton(true, 'doc-btn-trackChanges') : <RibbonButton small icon="✏️" label={t('doc.trackChanges')} disabled testId="doc-btn-trackChanges" />}
        <RibbonButton
          small
          icon={collapsed ? '⌄' : '⌃'}
          label={collapsed ? t('ribbon.expand') : t('ribbon.collapse')}
          testId="doc-ribbon-collapse"
          onClick={() => {
            props.setFlag('ribbonCollapsed', !collapsed);
            setCollapsed(!collapsed);
          }}
        />
      </div>
      {!collapsed && (
        <div className="qm-doc-ribbon-body flex items-stretch" style={DRAG} data-testid="doc-ribbon-body" onMouseDown={(e) => {
          const tag = (e.target as HTMLElement).tagName;
          if (tag !== 'INPUT' && tag !== 'SELECT' && tag !== 'TEXTAREA') e.preventDefault();
        }}>
          {bodies[tab]}
        </div>
      )}
      {paraDialog && props.getView() && (
        <ParagraphDialog
          view={props.getView()!}
          onClose={() => {
            setParaDialog(false);
            focusEditor();
          }}
        />
      )}
    </div>
  );
}
