// The ribbon body: the command groups of the active tab. Commands call the
// editor's operations; what is enabled and shown active is read from the
// deck state.
import { useState, type CSSProperties, type MouseEvent, type ReactNode } from 'react';
import * as cmd from './commands';
import { currentSlide } from './deck';
import { primaryElement, selectedShapeCount, shownFontSize } from './elements';
import { RibbonButton, RibbonGroup } from './ribbon';
import { DESIGN_THEMES, DESIGN_VARIANTS, GRADIENT_BG_DEFS, LAYOUT_DEFS, MODERN_THEMES, PRESET_COLOR_DEFS, TRANSITION_DEFS } from './presets';
import { linearGradient } from './draw';
import type { SlideEditorModel } from './useSlideEditor';
import { DECK_H_169, DECK_H_43, DECK_W_169, DECK_W_43 } from './units';

type T = (key: string, params?: Record<string, string | number>) => string;

export const FONT_SIZES_PT: readonly number[] = Object.freeze([8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 40, 48, 56, 64, 72, 96]);
export const AUTOPLAY_SECONDS: readonly number[] = Object.freeze([3, 5, 10, 15]);
const ANIM_DOT: Record<string, string> = { entrance: '#10b981', emphasis: '#f59e0b', exit: '#ef4444' };

const anchorOf = (e: MouseEvent<HTMLElement>): HTMLElement => e.currentTarget;

/** A typed number that is positive, else null. */
function positiveNumber(text: string): number | null {
  const t = text.trim();
  if (t === '') return null;
  const n = Number(t);
  return Number.isFinite(n) && n > 0 ? n : null;
}

/**
 * The font-size box: while focused it keeps what is typed (each positive
 * number applies at once), otherwise it shows the selection's size.
 */
export function FontSizeBox({ value, onApply, title }: { value: number | null; onApply: (pt: number) => void; title: string }) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <>
      <input
        type="text"
        inputMode="numeric"
        className="sl-input"
        data-testid="font-size-box"
        list="qm-slide-font-sizes"
        placeholder="18"
        title={title}
        style={{ width: 64 }}
        value={draft ?? (value === null ? '' : String(value))}
        onFocus={(e) => setDraft(e.currentTarget.value)}
        onBlur={() => setDraft(null)}
        onChange={(e) => {
          setDraft(e.target.value);
          const n = positiveNumber(e.target.value);
          if (n !== null) onApply(n);
        }}
      />
      <datalist id="qm-slide-font-sizes">
        {FONT_SIZES_PT.map((s) => (
          <option key={s} value={String(s)} />
        ))}
      </datalist>
    </>
  );
}

export function Swatch({ size, background, title, active, onClick, children, testId }: {
  size: number; background: string; title: string; active?: boolean; onClick: () => void; children?: ReactNode; testId?: string;
}) {
  return (
    <button
      type="button"
      className={`sl-swatch${active ? ' active' : ''}`}
      data-testid={testId}
      data-active={active ? 'true' : undefined}
      title={title}
      onClick={onClick}
      style={{ width: size, height: size, background }}
    >
      {children}
    </button>
  );
}

const bars = (a: string, b: string) => (
  <span style={{ position: 'absolute', left: 6, right: 6, bottom: 6, display: 'flex', flexDirection: 'column', gap: 3 }}>
    <span style={{ height: 4, borderRadius: 2, background: a }} />
    <span style={{ height: 4, width: '60%', borderRadius: 2, background: b }} />
  </span>
);
const dots = (a: string, b: string) => (
  <span style={{ position: 'absolute', right: 5, bottom: 5, display: 'flex', gap: 3 }}>
    {[a, b].map((c) => <span key={c} style={{ width: 8, height: 8, borderRadius: '50%', background: c }} />)}
  </span>
);

export interface RibbonBodyProps {
  ed: SlideEditorModel;
  t: T;
}

export function RibbonBody({ ed, t }: RibbonBodyProps) {
  switch (ed.ribbonTab) {
    case 'home':
      return <HomeTab ed={ed} t={t} />;
    case 'insert':
      return <InsertTab ed={ed} t={t} />;
    case 'design':
      return <DesignTab ed={ed} t={t} />;
    case 'modern':
      return <ModernTab ed={ed} t={t} />;
    case 'animations':
      return <AnimationsTab ed={ed} t={t} />;
    case 'transition':
      return <TransitionTab ed={ed} t={t} />;
    default:
      return <ViewTab ed={ed} t={t} />;
  }
}

function HomeTab({ ed, t }: RibbonBodyProps) {
  const { state, actions: a, current } = ed;
  const primary = primaryElement(state);
  const hasPrimary = primary !== null;
  const spacing = cmd.shownLineSpacing(state);
  return (
    <>
      <RibbonGroup label={t('slide.edit')}>
        <RibbonButton testId="cmd-undo" icon="↶" label={t('slide.undo')} onClick={() => a.undo()} disabled={state.past.length === 0} />
        <RibbonButton testId="cmd-redo" icon="↷" label={t('slide.redo')} onClick={() => a.redo()} disabled={state.future.length === 0} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.arrange')}>
        <RibbonButton testId="cmd-front" icon="⤒" label={t('slide.bringToFront')} onClick={() => a.reorder('front')} disabled={!hasPrimary} />
        <RibbonButton testId="cmd-forward" icon="↑" label={t('slide.bringForward')} onClick={() => a.reorder('forward')} disabled={!hasPrimary} />
        <RibbonButton testId="cmd-backward" icon="↓" label={t('slide.sendBackward')} onClick={() => a.reorder('backward')} disabled={!hasPrimary} />
        <RibbonButton testId="cmd-back" icon="⤓" label={t('slide.sendToBack')} onClick={() => a.reorder('back')} disabled={!hasPrimary} />
        <RibbonButton testId="cmd-group" icon="⊞" label={t('slide.group')} title={t('slide.groupNeed2')} onClick={a.groupSelection} disabled={selectedShapeCount(state) < 2} />
        <RibbonButton testId="cmd-ungroup" icon="⊟" label={t('slide.ungroup')} title={t('slide.ungroupNeed')} onClick={a.ungroupSelection} disabled={!primary?.shape?.groupId} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.slides')}>
        <RibbonButton testId="cmd-new-slide" icon="＋" label={t('slide.new')} onClick={(e) => a.toggleInsertSlide(anchorOf(e))} active={ed.panels.insertSlide} />
        <RibbonButton testId="cmd-copy-slide" icon="⎘" label={t('slide.copy')} onClick={() => a.duplicateSlide(ed.activeIndex)} />
        <RibbonButton testId="cmd-delete-slide" icon="✕" label={t('slide.delete')} onClick={() => a.deleteSlide(ed.activeIndex)} disabled={state.slides.length <= 1} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.layoutGroup')}>
        {LAYOUT_DEFS.map((d) => (
          <RibbonButton key={d.id} testId={`cmd-layout-${d.id}`} icon={d.icon} label={t(d.labelKey)} active={current.layout === d.id} onClick={() => a.updateActive({ layout: d.id })} />
        ))}
      </RibbonGroup>
      <RibbonGroup label={t('slide.font')}>
        <RibbonButton testId="cmd-bold" icon={<b>B</b>} label={t('slide.bold')} onClick={a.toggleBold} />
        <RibbonButton testId="cmd-colour" icon="🎨" label={t('slide.color')} onClick={(e) => a.openPanel('color', anchorOf(e))} active={ed.panels.open === 'color'} />
        <FontSizeBox value={shownFontSize(state)} onApply={a.applyFontSizePt} title={t('slide.fontSize')} />
        <RibbonButton testId="cmd-font-up" icon="A+" label={t('slide.fontSizeUp')} onClick={() => a.bumpFontSize(2)} />
        <RibbonButton testId="cmd-font-down" icon="A-" label={t('slide.fontSizeDown')} onClick={() => a.bumpFontSize(-2)} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.paragraph')}>
        <label className="flex flex-col items-center" style={{ fontSize: 10, color: 'var(--color-text-secondary)' }}>
          <select
            className="sl-input"
            data-testid="line-spacing"
            value={String(cmd.LINE_SPACINGS.find((l) => l.value === spacing)?.value ?? spacing)}
            onChange={(e) => a.setLineSpacing(e.target.value)}
          >
            {!cmd.LINE_SPACINGS.some((l) => l.value === spacing) && <option value={String(spacing)}>{spacing}</option>}
            {cmd.LINE_SPACINGS.map((l) => (
              <option key={l.label} value={String(l.value)}>{l.label}</option>
            ))}
          </select>
          {t('slide.lineSpacing')}
        </label>
        <RibbonButton testId="cmd-indent-more" icon="→|" label={t('slide.indentMore')} onClick={() => a.changeIndent(1)} />
        <RibbonButton testId="cmd-indent-less" icon="|←" label={t('slide.indentLess')} onClick={() => a.changeIndent(-1)} />
        <RibbonButton testId="cmd-bullets" icon="•" label={t('slide.bulletList')} onClick={a.toggleBullets} active={!!primary?.shape?.bullet} />
        <RibbonButton testId="cmd-numbering" icon="1." label={t('slide.numberedList')} onClick={a.toggleNumbering} active={!!primary?.shape?.numbered} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.paragraph')}>
        <RibbonButton testId="cmd-align-left" icon="⬅" label={t('slide.alignLeft')} onClick={() => a.alignText('left')} />
        <RibbonButton testId="cmd-align-center" icon="⬌" label={t('slide.alignCenter')} onClick={() => a.alignText('center')} />
        <RibbonButton testId="cmd-align-right" icon="➡" label={t('slide.alignRight')} onClick={() => a.alignText('right')} />
      </RibbonGroup>
    </>
  );
}

function InsertTab({ ed, t }: RibbonBodyProps) {
  const { state, actions: a, current } = ed;
  const primary = primaryElement(state);
  return (
    <>
      <RibbonGroup label={t('slide.shapes')}>
        <RibbonButton testId="cmd-shapes" icon="▭" label={t('slide.shapes')} onClick={(e) => a.openPanel('shape', anchorOf(e))} active={ed.panels.open === 'shape'} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.wordArt')}>
        <RibbonButton testId="cmd-wordart" icon="🎨" label={t('slide.wordArt')} onClick={(e) => a.openPanel('art', anchorOf(e))} active={ed.panels.open === 'art'} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.illustration')}>
        <RibbonButton testId="cmd-image" icon="🖼" label={t('slide.image')} onClick={() => a.chooseFile('image')} />
        <RibbonButton testId="cmd-chart" icon="📊" label={t('slide.chart')} onClick={(e) => a.openPanel('chart', anchorOf(e))} active={ed.panels.open === 'chart'} />
        <RibbonButton testId="cmd-video" icon="🎬" label={t('slide.video')} onClick={() => a.chooseFile('video')} />
        <RibbonButton testId="cmd-audio" icon="🔊" label={t('slide.audio')} onClick={() => a.chooseFile('audio')} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.flowchart')}>
        <RibbonButton testId="cmd-flowchart" icon="🔀" label={t('slide.flowchart')} onClick={a.addFlowchart} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.link')}>
        <RibbonButton testId="cmd-hyperlink" icon="🔗" label={t('slide.hyperlink')} title={t('slide.hyperlinkTitle')} onClick={a.setHyperlink} active={!!primary?.shape?.link} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.text')}>
        <RibbonButton testId="cmd-footnote" icon="📝" label={t('slide.footnote')} onClick={a.addFootnote} active={!!current.notes} />
      </RibbonGroup>
    </>
  );
}

function DesignTab({ ed, t }: RibbonBodyProps) {
  const { state, actions: a, current } = ed;
  const bg = current.bg;
  const shape = primaryElement(state)?.shape;
  return (
    <>
      <RibbonGroup label={t('slide.theme')}>
        {DESIGN_THEMES.map((th) => (
          <Swatch key={th.id} testId={`theme-${th.id}`} size={48} background={th.bg} title={th.name} active={cmd.sameColour(bg, th.bg)} onClick={() => a.setBackground(th.bg)}>
            {bars(th.accents[0], th.accents[1])}
          </Swatch>
        ))}
      </RibbonGroup>
      <RibbonGroup label={t('slide.variants')}>
        {DESIGN_VARIANTS.map((v) => (
          <Swatch key={v} testId={`variant-${v.slice(1)}`} size={32} background={v} title={v} active={cmd.sameColour(bg, v)} onClick={() => a.setBackground(v)} />
        ))}
      </RibbonGroup>
      <RibbonGroup label={t('slide.background')}>
        {PRESET_COLOR_DEFS.map((c) => (
          <Swatch key={c.value} testId={`bg-${c.value.slice(1)}`} size={28} background={c.value} title={t(c.labelKey)} active={cmd.sameColour(bg, c.value)} onClick={() => a.setBackground(c.value)} />
        ))}
        <RibbonButton testId="cmd-bg-format" icon="🎨" label={t('slide.bgFormat')} title={t('slide.bgFormatTitle')} onClick={a.bgFormat} />
        <RibbonButton testId="cmd-bg-image" icon="🖼" label={t('slide.bgImage')} title={t('slide.bgImageTitle')} onClick={() => a.chooseFile('bgImage')} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.slideSize')}>
        <RibbonButton testId="cmd-widescreen" icon="📺" label={t('slide.widescreen')} title={t('slide.widescreenTitle')} onClick={a.setWidescreen} active={state.deckW === DECK_W_169 && state.deckH === DECK_H_169} />
        <RibbonButton testId="cmd-standard" icon="🖥" label={t('slide.standard')} title={t('slide.standardTitle')} onClick={a.setStandard} active={state.deckW === DECK_W_43 && state.deckH === DECK_H_43} />
        <RibbonButton testId="cmd-custom-size" icon="⚙️" label={t('slide.customSize')} title={t('slide.customSizeTitle')} onClick={a.customSize} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.shapeStyle')}>
        <RibbonButton testId="cmd-gradient" icon="🌈" label={t('slide.gradient')} onClick={a.toggleGradient} active={!!shape?.gradient} />
        <RibbonButton testId="cmd-glow" icon="💫" label={t('slide.glow')} onClick={a.toggleGlow} active={!!shape?.glow} />
        <RibbonButton testId="cmd-shadow" icon="🌑" label={t('slide.shadow')} onClick={a.toggleShadow} active={!!shape?.shadow} />
        <RibbonButton testId="cmd-rotate" icon="🔄" label={t('slide.rotate')} onClick={a.rotateStep} />
      </RibbonGroup>
    </>
  );
}

function ModernTab({ ed }: RibbonBodyProps) {
  const { state, actions: a, current } = ed;
  const shape = primaryElement(state)?.shape;
  return (
    <>
      <RibbonGroup label="Theme">
        {MODERN_THEMES.map((th) => (
          <Swatch key={th.id} testId={`modern-${th.id}`} size={48} background={th.bg} title={th.name} active={cmd.sameColour(current.bg, th.bg)} onClick={() => a.setBackground(th.bg)}>
            {dots(th.accents[0], th.accents[1])}
          </Swatch>
        ))}
      </RibbonGroup>
      <RibbonGroup label="Gradient BG">
        {GRADIENT_BG_DEFS.map((g) => (
          <Swatch
            key={g.name}
            testId={`gradient-bg-${g.name}`}
            size={40}
            background={linearGradient(g.gradient) ?? '#' + g.gradient.split(',')[0]}
            title={`${g.name} 渐变`}
            onClick={() => a.setBackground('#' + g.gradient.split(',')[0])}
          />
        ))}
      </RibbonGroup>
      <RibbonGroup label="Components">
        {cmd.MODERN_COMPONENTS.map((c) => (
          <RibbonButton key={c.id} testId={`component-${c.id}`} icon={c.icon} label={c.label} onClick={() => a.addComponent(c.id)} />
        ))}
      </RibbonGroup>
      <RibbonGroup label="Effects">
        <RibbonButton testId="cmd-glass" icon="🔮" label="Glass" onClick={a.toggleGlass} active={!!shape?.glow} />
        <RibbonButton testId="cmd-modern-shadow" icon="🌗" label="Shadow" onClick={a.toggleShadow} active={!!shape?.shadow} />
      </RibbonGroup>
    </>
  );
}

function AnimationsTab({ ed, t }: RibbonBodyProps) {
  const { actions: a, current } = ed;
  return (
    <>
      <RibbonGroup label={t('slide.entranceAnim')}>
        <RibbonButton testId="cmd-anim" icon="➡" label={t('slide.enter')} onClick={(e) => a.openPanel('anim', anchorOf(e))} active={ed.panels.open === 'anim'} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.animPane')}>
        <div data-testid="anim-pane" style={{ maxHeight: 48, overflowY: 'auto', minWidth: 140, fontSize: 11 }}>
          {current.animations.length === 0 ? (
            <span style={{ color: 'var(--color-text-muted)' }}>{t('slide.noAnim')}</span>
          ) : (
            current.animations.map((an, i) => (
              <div key={i} className="flex items-center gap-1" data-testid="anim-row" data-target={an.target}>
                <span style={{ width: 6, height: 6, borderRadius: '50%', background: ANIM_DOT[an.category] ?? '#94a3b8', flexShrink: 0 }} />
                <span className="flex-1">{an.effect}</span>
                <button type="button" data-testid="anim-remove" onClick={() => a.removeAnimation(i)} style={{ border: 'none', background: 'transparent', cursor: 'pointer', color: 'var(--color-text-muted)' }}>
                  ✕
                </button>
              </div>
            ))
          )}
        </div>
      </RibbonGroup>
      <RibbonGroup label={t('slide.timing')}>
        <RibbonButton
          testId="cmd-autoplay"
          icon="⏱"
          label={ed.autoPlay ? `${t('slide.auto')}${ed.autoPlaySec}s` : t('slide.manual')}
          active={ed.autoPlay}
          onClick={() => a.setAutoPlay(!ed.autoPlay)}
        />
        {ed.autoPlay && (
          <select className="sl-input" data-testid="autoplay-seconds" value={String(ed.autoPlaySec)} onChange={(e) => a.setAutoPlaySec(Number(e.target.value))}>
            {AUTOPLAY_SECONDS.map((s) => (
              <option key={s} value={String(s)}>{`${s}s`}</option>
            ))}
          </select>
        )}
      </RibbonGroup>
    </>
  );
}

function TransitionTab({ ed, t }: RibbonBodyProps) {
  const { actions: a, current } = ed;
  return (
    <>
      <RibbonGroup label={t('slide.transitionEffect')}>
        {TRANSITION_DEFS.map((d) => (
          <RibbonButton key={d.id || 'none'} testId={`transition-${d.id || 'none'}`} icon="◧" label={t(d.labelKey)} active={current.transition === d.id} onClick={() => a.setTransition(d.id)} />
        ))}
      </RibbonGroup>
      <RibbonGroup label={t('slide.notes')}>
        <RibbonButton testId="cmd-notes" icon="📝" label={t('slide.speakerNotes')} onClick={a.speakerNotes} active={!!current.notes} />
      </RibbonGroup>
    </>
  );
}

function ViewTab({ ed, t }: RibbonBodyProps) {
  const { state, actions: a } = ed;
  const zoomText: CSSProperties = { fontSize: 12, minWidth: 40, textAlign: 'center' };
  return (
    <>
      <RibbonGroup label={t('slide.masterView')}>
        <RibbonButton
          testId="cmd-master"
          icon="🧬"
          label={state.masterView ? t('slide.exitMaster') : t('slide.masterView')}
          title={t('slide.masterTitle')}
          active={state.masterView}
          onClick={a.toggleMaster}
        />
      </RibbonGroup>
      <RibbonGroup label={t('slide.zoom')}>
        <RibbonButton testId="cmd-zoom-out" icon="−" label={t('slide.zoomOut')} onClick={a.zoomOut} />
        <span data-testid="zoom-value" style={zoomText}>{ed.zoom}%</span>
        <RibbonButton testId="cmd-zoom-in" icon="+" label={t('slide.zoomIn')} onClick={a.zoomIn} />
        <RibbonButton testId="cmd-zoom-reset" icon="▮" label="100%" onClick={a.zoomReset} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.navigation')}>
        <RibbonButton testId="cmd-prev" icon="←" label={t('slide.prev')} onClick={() => a.switchSlide(ed.activeIndex - 1)} disabled={ed.activeIndex <= 0} />
        <RibbonButton testId="cmd-next" icon="→" label={t('slide.next')} onClick={() => a.switchSlide(ed.activeIndex + 1)} disabled={ed.activeIndex >= state.slides.length - 1} />
      </RibbonGroup>
      <RibbonGroup label={t('slide.slideshow')}>
        <RibbonButton testId="cmd-show-start" icon="▶" label={t('slide.fromStart')} onClick={() => a.startShow('start')} />
        <RibbonButton testId="cmd-show-current" icon="▶" label={t('slide.fromCurrent')} onClick={() => a.startShow('current')} />
      </RibbonGroup>
      <RibbonGroup label={t('print.title')}>
        <RibbonButton testId="cmd-print" icon="🖨" label={t('doc.printPreview')} title={t('print.title')} onClick={a.openPrint} />
      </RibbonGroup>
    </>
  );
}
