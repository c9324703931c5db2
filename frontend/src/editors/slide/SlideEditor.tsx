// The slide editor of a presentation tab: ribbon, popups, thumbnails, canvas,
// context menu and status bar over the state of useSlideEditor.
import { memo, useCallback, useEffect, useRef, useState } from 'react';
import { createPortal, flushSync } from 'react-dom';
import { PrintDialog, type PrintSettings } from '../../components/PrintDialog';
import { useI18n } from '../../i18n';
import type { SlideData } from '../../types/slide';
import { ContextMenu } from './ContextMenu';
import { currentSlide } from './deck';
import { selectedShapeCount } from './elements';
import { RibbonTabBar } from './ribbon';
import { RibbonBody } from './RibbonBody';
import { AnimPopup, ArtGallery, ChartPopup, ColourPopup, InsertSlidePopup, Popup, ShapeGallery } from './popups';
import { SlideCanvas } from './SlideCanvas';
import { StatusBar } from './StatusBar';
import { ThumbPanel } from './ThumbPanel';
import { sizeTier } from './placeholders';
import { PrintPages, PrintPreview } from './PrintViews';
import { Slideshow } from './Slideshow';
import { useSlideEditor, useWindowWidth } from './useSlideEditor';
import './slide.css';

const PRINT_CLASS = 'sl-print-pages';
const PRINT_SELECTOR = `.${PRINT_CLASS}`;

export interface SlideEditorProps {
  initialSlides?: SlideData[];
  onSlidesChange?: (slides: SlideData[]) => void;
}

function SlideEditorView({ initialSlides, onSlidesChange }: SlideEditorProps) {
  const { t } = useI18n();
  const ed = useSlideEditor(initialSlides, onSlidesChange);
  const { state, actions, current, panels } = ed;
  const root = useRef<HTMLDivElement>(null);
  const windowWidth = useWindowWidth();
  const wide = windowWidth >= 1024;
  const aspect = state.deckH / state.deckW;

  const onFieldChange = useCallback(
    (field: 'title' | 'content', value: string) => actions.updateActive(field === 'title' ? { title: value } : { content: value }),
    [actions],
  );
  const clearSelection = useCallback(() => actions.setSelection([]), [actions]);
  const onEdit = useCallback((_e: unknown, el: { type: 'shape' | 'art'; index: number }) => actions.startEdit(el), [actions]);

  const menu = ed.contextMenu;
  let menuAt: { x: number; y: number } | null = null;
  if (menu) {
    const r = root.current?.getBoundingClientRect();
    menuAt = { x: menu.x - (r?.left ?? 0), y: menu.y - (r?.top ?? 0) };
  }
  const menuShape = menu && menu.type === 'shape' ? currentSlide(state).shapes[menu.index] : undefined;
  const anyPopup = panels.open !== null || panels.insertSlide;

  // Printing lays the chosen content out in a print-only container (the
  // dialog prints the element its selector names); it stays until the
  // browser reports the print done, or the next print replaces it.
  const [printJob, setPrintJob] = useState<PrintSettings | null>(null);
  useEffect(() => {
    const done = () => setPrintJob(null);
    window.addEventListener('afterprint', done);
    return () => window.removeEventListener('afterprint', done);
  }, []);
  const beforePrint = useCallback(async (settings: PrintSettings) => {
    flushSync(() => setPrintJob(settings));
    const pictures = [...document.querySelectorAll<HTMLImageElement>(`${PRINT_SELECTOR} img`)];
    await Promise.race([
      Promise.all(pictures.map((img) => img.decode().catch(() => undefined))),
      new Promise((resolve) => setTimeout(resolve, 3000)),
    ]);
  }, []);
  const renderPreview = useCallback(
    (settings: PrintSettings) => <PrintPreview slides={state.slides} aspect={aspect} deckW={state.deckW} settings={settings} />,
    [state.slides, aspect, state.deckW],
  );

  return (
    <div ref={root} data-testid="slide-editor" className="flex h-full min-h-0 flex-col" style={{ color: 'var(--color-text)', position: 'relative' }}>
      <RibbonTabBar
        tab={ed.ribbonTab}
        onTab={ed.setRibbonTab}
        position={ed.activeIndex + 1}
        count={state.slides.length}
        collapsed={ed.collapsed}
        onToggleCollapsed={ed.toggleCollapsed}
        t={t}
      />
      {!ed.collapsed && (
        <div
          data-testid="slide-ribbon-body"
          className="ribbon-scroll flex items-stretch"
          style={{
            minHeight: 64, flexWrap: 'nowrap', overflowX: 'auto', overflowY: 'hidden', position: 'relative', zIndex: 30,
            background: 'var(--color-surface)', borderBottom: '1px solid var(--color-border)', padding: '4px 0',
          }}
        >
          <RibbonBody ed={ed} t={t} />
        </div>
      )}
      {anyPopup && (
        <div data-testid="popup-overlay" style={{ position: 'absolute', inset: 0, zIndex: 20 }} onPointerDown={actions.closeAllPanels} />
      )}
      {panels.open === 'shape' && (
        <Popup testId="popup-shapes" anchor={panels.anchor} root={root.current} width={300}>
          <ShapeGallery t={t} onPick={actions.addShape} />
        </Popup>
      )}
      {panels.open === 'art' && (
        <Popup testId="popup-wordart" anchor={panels.anchor} root={root.current} width={260}>
          <ArtGallery t={t} onPick={actions.addArtText} />
        </Popup>
      )}
      {panels.open === 'color' && (
        <Popup testId="popup-colour" anchor={panels.anchor} root={root.current}>
          <ColourPopup onPick={actions.setTextColour} />
        </Popup>
      )}
      {panels.open === 'chart' && (
        <Popup testId="popup-chart" anchor={panels.anchor} root={root.current} width={240}>
          <ChartPopup t={t} onInsert={actions.insertChart} />
        </Popup>
      )}
      {panels.open === 'anim' && (
        <Popup testId="popup-anim" anchor={panels.anchor} root={root.current} width={320}>
          <AnimPopup t={t} sound={ed.pendingSound} onAdd={actions.addAnimation} onSound={actions.setPendingSound} onPlay={() => actions.playSound(ed.pendingSound)} />
        </Popup>
      )}
      {panels.insertSlide && (
        <Popup testId="popup-insert-slide" anchor={panels.insertAnchor} root={root.current} width={220}>
          <InsertSlidePopup t={t} onPick={(layout) => actions.insertSlide(ed.activeIndex, layout)} />
        </Popup>
      )}
      <div className="flex min-h-0 flex-1">
        <ThumbPanel
          slides={ed.thumbSlides}
          active={ed.activeIndex}
          panelWidth={wide ? 192 : 160}
          thumbWidth={wide ? 176 : 144}
          aspect={aspect}
          deckW={state.deckW}
          title={t('slide.slides')}
          hiddenLabel={t('slide.hiddenSlide')}
          onAdd={actions.addSlide}
          onSelect={actions.switchSlide}
          onDuplicate={actions.duplicateSlide}
          onDelete={actions.deleteSlide}
        />
        <SlideCanvas
          slide={current}
          canvasH={ed.canvasH}
          deckW={state.deckW}
          tier={sizeTier(windowWidth)}
          zoom={ed.zoom}
          masterShapes={state.masterView ? null : state.masterShapes}
          selection={state.selection}
          moving={ed.moving}
          editing={ed.editing}
          onFieldChange={onFieldChange}
          onBackgroundPress={clearSelection}
          onPress={actions.pressElement}
          onHandle={actions.pressHandle}
          onEdit={onEdit}
          onMenu={actions.openContextMenu}
          onEditCommit={actions.commitEdit}
          onRemoveShape={actions.removeShape}
          onRemoveArt={actions.removeArtText}
          t={t}
        />
      </div>
      <StatusBar
        slide={current}
        position={ed.activeIndex + 1}
        count={state.slides.length}
        autoPlay={ed.autoPlay}
        autoPlaySec={ed.autoPlaySec}
        onPlay={() => actions.startShow('current')}
        t={t}
      />
      {menu && menuAt && (
        <ContextMenu
          x={menuAt.x}
          y={menuAt.y}
          t={t}
          canPaste={state.clipboard !== null}
          canGroup={selectedShapeCount(state) >= 2}
          canUngroup={!!menuShape?.groupId}
          onEdit={() => actions.startEdit({ type: menu.type, index: menu.index })}
          onCut={actions.cutSelected}
          onCopy={actions.copySelected}
          onPaste={actions.pasteClipboard}
          onGroup={actions.groupSelection}
          onUngroup={actions.ungroupSelection}
          onStack={(target) => actions.reorder(target, { type: menu.type, index: menu.index })}
          onDelete={actions.deleteSelection}
          onClose={actions.closeContextMenu}
        />
      )}
      <PrintDialog
        open={ed.printOpen}
        onClose={actions.closePrint}
        editorType="ppt"
        printSelector={PRINT_SELECTOR}
        renderPreview={renderPreview}
        onBeforePrint={beforePrint}
      />
      {createPortal(
        <div className={PRINT_CLASS} data-testid="slide-print-pages">
          {printJob && <PrintPages slides={state.slides} aspect={aspect} deckW={state.deckW} masterShapes={state.masterShapes} settings={printJob} />}
        </div>,
        document.body,
      )}
      {ed.presenting && (
        <Slideshow
          slides={state.slides}
          masterShapes={state.masterShapes}
          canvasH={ed.canvasH}
          deckW={state.deckW}
          slide={ed.presentSlide}
          step={ed.presentAnimStep}
          onNext={actions.showClick}
          onPrev={actions.prevPresent}
          onEnd={actions.endShow}
        />
      )}
      <input
        ref={ed.fileInputRef}
        type="file"
        data-testid="slide-file-input"
        style={{ display: 'none' }}
        onChange={(e) => {
          const file = e.currentTarget.files?.[0];
          e.currentTarget.value = '';
          void actions.fileChosen(file);
        }}
      />
    </div>
  );
}

/** The deck is read once, at mount: later snapshots handed back as props do not draw it again. */
export const SlideEditor = memo(SlideEditorView, (a, b) => a.onSlidesChange === b.onSlidesChange);

export default SlideEditor;
