// The ribbon's popups: the shape and WordArt galleries, the text colours, the
// chart data, the animation effects and the insert-slide layouts. Each hangs
// below its ribbon button, drawn in the editor's root (the ribbon body
// scrolls sideways and would clip it), above the overlay that closes them.
import { useState, type CSSProperties, type ReactNode } from 'react';
import type { ChartKind } from './chart';
import { CHART_DEFAULT_DATA } from './chart';
import type { AnimCategory, Layout } from './model';
import { ART_PRESET_DEFS, EMPHASIS_ANIM_DEFS, ENTRANCE_ANIM_DEFS, EXIT_ANIM_DEFS, SHAPE_DEFS } from './presets';

type T = (key: string) => string;

export const TEXT_COLOURS: readonly string[] = Object.freeze(['#4f46e5', '#ef4444', '#f59e0b', '#10b981', '#3b82f6', '#8b5cf6', '#ec4899', '#000000']);

export const SOUND_IDS: readonly { id: string; labelKey: string }[] = Object.freeze(
  [['none', 'soundNone'], ['click', 'soundClick'], ['laser', 'soundLaser'], ['chime', 'soundChime'], ['applause', 'soundApplause'], ['whoosh', 'soundWhoosh']]
    .map(([id, key]) => ({ id, labelKey: `slide.${key}` })),
);

export interface PopupProps {
  anchor: HTMLElement | null;
  root: HTMLElement | null;
  width?: number;
  testId: string;
  children?: ReactNode;
}

/** A popup below its anchor, positioned in the editor's root. */
export function Popup({ anchor, root, width, testId, children }: PopupProps) {
  let left = 8;
  let top = 100;
  if (anchor && root) {
    const a = anchor.getBoundingClientRect();
    const r = root.getBoundingClientRect();
    left = Math.max(0, a.left - r.left);
    top = a.bottom - r.top + 4;
  }
  const style: CSSProperties = {
    position: 'absolute', left, top, zIndex: 40, width, padding: 8, borderRadius: 8,
    background: 'var(--color-surface)', border: '1px solid var(--color-border)', boxShadow: 'var(--shadow-lg)',
  };
  return (
    <div data-testid={testId} style={style} onPointerDown={(e) => e.stopPropagation()}>
      {children}
    </div>
  );
}

const grid = (columns: number, gap = 4): CSSProperties => ({ display: 'grid', gridTemplateColumns: `repeat(${columns}, 1fr)`, gap });
const cellBtn: CSSProperties = {
  display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 2, padding: 6, border: 'none', borderRadius: 6,
  background: 'transparent', color: 'var(--color-text)', cursor: 'pointer',
};

export function ShapeGallery({ t, onPick }: { t: T; onPick: (type: string) => void }) {
  return (
    <div style={grid(4)}>
      {SHAPE_DEFS.map((d) => (
        <button key={d.type} type="button" className="sl-pop-btn" style={cellBtn} data-testid={`shape-pick-${d.type}`} onClick={() => onPick(d.type)}>
          <span style={{ fontSize: 20 }}>{d.icon}</span>
          <span style={{ fontSize: 10 }}>{t(d.labelKey)}</span>
        </button>
      ))}
    </div>
  );
}

export function ArtGallery({ t, onPick }: { t: T; onPick: (index: number) => void }) {
  return (
    <div style={grid(3)}>
      {ART_PRESET_DEFS.map((d, i) => (
        <button key={d.labelKey} type="button" className="sl-pop-btn" style={cellBtn} data-testid={`art-pick-${i}`} onClick={() => onPick(i)}>
          <span style={{ fontSize: 18, fontWeight: 700, color: d.color, textShadow: d.shadow ? '2px 2px 4px rgba(0,0,0,0.3)' : undefined }}>Aa</span>
          <span style={{ fontSize: 10 }}>{t(d.labelKey)}</span>
        </button>
      ))}
    </div>
  );
}

export function ColourPopup({ onPick }: { onPick: (colour: string) => void }) {
  return (
    <div style={grid(4, 6)}>
      {TEXT_COLOURS.map((c) => (
        <button
          key={c}
          type="button"
          title={c}
          data-testid={`colour-pick-${c.slice(1)}`}
          onClick={() => onPick(c)}
          style={{ width: 24, height: 24, borderRadius: 4, border: '1px solid var(--color-border)', background: c, cursor: 'pointer' }}
        />
      ))}
    </div>
  );
}

/** The chart popup; its field starts with the sample data each time it opens. */
export function ChartPopup({ t, onInsert }: { t: T; onInsert: (kind: ChartKind, text: string) => void }) {
  const [text, setText] = useState(CHART_DEFAULT_DATA);
  const kinds: [ChartKind, string, string][] = [['bar', '📊', 'slide.chartBar'], ['line', '📈', 'slide.chartLine'], ['pie', '🥧', 'slide.chartPie']];
  return (
    <div className="flex flex-col gap-2">
      <label htmlFor="qm-chart-data" style={{ fontSize: 11, color: 'var(--color-text-secondary)' }}>{t('slide.chartData')}</label>
      <input id="qm-chart-data" data-testid="chart-data" className="sl-input" value={text} onChange={(e) => setText(e.target.value)} style={{ fontSize: 12 }} />
      <div className="flex gap-1">
        {kinds.map(([kind, icon, key]) => (
          <button key={kind} type="button" className="btn btn-sm btn-outline" data-testid={`chart-${kind}`} onClick={() => onInsert(kind, text)}>
            {icon} {t(key)}
          </button>
        ))}
      </div>
    </div>
  );
}

export interface AnimPopupProps {
  t: T;
  sound: string;
  onAdd: (effect: string, category: AnimCategory) => void;
  onSound: (id: string) => void;
  onPlay: () => void;
}

export function AnimPopup({ t, sound, onAdd, onSound, onPlay }: AnimPopupProps) {
  const columns = [
    ['slide.enter', ENTRANCE_ANIM_DEFS],
    ['slide.emphasis', EMPHASIS_ANIM_DEFS],
    ['slide.exit', EXIT_ANIM_DEFS],
  ] as const;
  return (
    <div className="flex flex-col gap-2">
      <div style={grid(3, 8)}>
        {columns.map(([heading, defs]) => (
          <div key={heading} className="flex flex-col gap-1">
            <div style={{ fontSize: 11, fontWeight: 600, color: 'var(--color-text-secondary)' }}>{t(heading)}</div>
            {defs.map((d) => (
              <button key={d.effect} type="button" className="btn btn-sm btn-outline" data-testid={`anim-${d.category}-${d.effect}`} onClick={() => onAdd(d.effect, d.category)}>
                {t(d.labelKey)}
              </button>
            ))}
          </div>
        ))}
      </div>
      <div style={{ fontSize: 11, fontWeight: 600, color: 'var(--color-text-secondary)' }}>{t('slide.sound')}</div>
      <div className="flex items-center gap-1">
        <select className="sl-input" data-testid="anim-sound" value={sound} onChange={(e) => onSound(e.target.value)} style={{ fontSize: 12 }}>
          {SOUND_IDS.map((s) => (
            <option key={s.id} value={s.id}>{t(s.labelKey)}</option>
          ))}
        </select>
        <button type="button" className="btn btn-sm btn-outline" data-testid="anim-sound-play" onClick={onPlay}>▶</button>
      </div>
    </div>
  );
}

const INSERT_LAYOUTS: readonly [Layout, string, string, string][] = [
  ['title', '🎬 ', 'slide.layoutTitle', 'slide.layoutTitleDesc'],
  ['section', '📑 ', 'slide.layoutSection', 'slide.layoutSectionDesc'],
  ['content', '📄 ', 'slide.layoutContent', 'slide.layoutContentDesc'],
  ['blank', '⬜ ', 'slide.layoutBlank', 'slide.layoutBlankDesc'],
];

export function InsertSlidePopup({ t, onPick }: { t: T; onPick: (layout: Layout) => void }) {
  return (
    <div className="flex flex-col gap-2">
      <div style={{ fontSize: 11, color: 'var(--color-text-secondary)' }}>{t('slide.insertSlideTip')}</div>
      <div style={grid(2, 6)}>
        {INSERT_LAYOUTS.map(([layout, icon, name, desc]) => (
          <button
            key={layout}
            type="button"
            className="sl-pop-btn"
            data-testid={`insert-slide-${layout}`}
            onClick={() => onPick(layout)}
            style={{ ...cellBtn, alignItems: 'flex-start', textAlign: 'left', border: '1px solid var(--color-border)' }}
          >
            <span style={{ fontSize: 12, fontWeight: 700 }}>{icon + t(name)}</span>
            <span style={{ fontSize: 10, color: 'var(--color-text-secondary)' }}>{t(desc)}</span>
          </button>
        ))}
      </div>
    </div>
  );
}
