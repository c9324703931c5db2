// The review tools of one editor instance: their state (active and edited
// comment, footnote being edited, recording switch, compare target,
// protection lock) and the controls, panes and dialogs the editor places.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from 'react';
import { NodeSelection, TextSelection } from 'prosemirror-state';
import type { Node as PMNode } from 'prosemirror-model';
import type { EditorView } from 'prosemirror-view';
import { openExternalLink } from '../../../services/host';
import type { Document } from '../../../types/document';
import { udmToProseMirror } from '../conversion';
import type { DocumentEditorCore } from '../editor/core';
import type { FootnoteData } from '../paper/footnotes';
import type { DocumentEditorProps } from '../props';
import { RibbonButton, RibbonGroup } from '../ribbon/parts';
import { collectParagraphTexts, computeDiffSets, DIFF_UPDATE, fileNameOf, type DiffSets } from './compare';
import { CommentsPane } from './CommentsPane';
import { ComparePane } from './ComparePane';
import { AskDialog, FootnoteDialog, SetPasswordDialog, UnlockDialog } from './dialogs';
import type { ReviewLists } from './index';
import { currentComment, deleteComment, editComment, footnoteDialogTitle, insertComment, insertFootnote, saveFootnoteEdit, sameShownComments, type CommentData } from './notes';
import { countDocument, translateText, translateUrl, TRANSLATE_SITE, warmCounts, type Counts } from './proofing';
import { nextErrorRange } from '../spelling/jump';
import { canMakeProtectHash, checkProtectHash, makeProtectHash } from './protectHash';
import { gotoChange, resolveAll, resolveCurrent } from './track';
import './review.css';

/** The longest slice of a first count, in ms. */
const COUNT_SLICE_MS = 8;

type T = (key: string, params?: Record<string, string | number>) => string;

interface ProtectRecord {
  enabled?: boolean;
  hash?: string;
}

const protectOf = (doc: Document | undefined): ProtectRecord | null => {
  const p = (doc as { protect?: unknown } | undefined)?.protect;
  return p && typeof p === 'object' ? (p as ProtectRecord) : null;
};

const EMPTY_SETS: DiffSets = { added: new Set(), deleted: new Set() };
const NO_COUNTS: Counts = { chars: 0, words: 0, sentences: 0, paragraphs: 0 };

export interface ReviewOptions {
  core: RefObject<DocumentEditorCore | null>;
  props: DocumentEditorProps;
  t: T;
  /** What moves the comment anchors: zoom, page rectangles, white-space switch, margins. */
  layoutKey: unknown;
  /** The text handed to the spelling check (blocks apart, offsets kept for the marks). */
  checkText?: (doc: PMNode) => string;
}

export function useReview({ core, props, t, layoutKey, checkText }: ReviewOptions) {
  const view = () => {
    const v = core.current?.view;
    return v && !v.isDestroyed ? v : null;
  };
  const alert = (m: string) => (props.onToast ? props.onToast(m) : window.alert(m));

  // ---- recording ----
  const [trackOn, setTrackOn] = useState(false);
  const trackRef = useRef(false);
  trackRef.current = trackOn;

  // ---- comments ----
  // The cards as drawn: kept while only the anchors' positions move; actions
  // take a card's comment as the tree holds it now.
  const [comments, setComments] = useState<CommentData[]>([]);
  const treeComments = useRef<CommentData[]>([]);
  const current = (c: CommentData) => currentComment(treeComments.current, c);
  const moveListeners = useRef(new Set<() => void>());
  const [activeId, setActiveId] = useState<string | null>(null);
  const [editingId, setEditingId] = useState<string | null>(null);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const svgRef = useRef<SVGSVGElement | null>(null);

  // ---- footnote being edited ----
  const [noteEdit, setNoteEdit] = useState<{ num: number; text: string; pos: number } | null>(null);

  // ---- compare ----
  const [target, setTarget] = useState<{ name: string; doc: Document } | null>(null);
  const [sets, setSets] = useState<DiffSets>(EMPTY_SETS);
  const deletedRef = useRef<ReadonlySet<string>>(EMPTY_SETS.deleted);
  deletedRef.current = sets.deleted;

  // ---- protection ----
  const [unlocked, setUnlocked] = useState(props.initialUnlockHash ?? '');
  const unlockedRef = useRef(unlocked);
  const [locked, setLocked] = useState(false);
  const lockedRef = useRef(false);
  const [askPassword, setAskPassword] = useState(false);

  // ---- proofing ----
  const [counts, setCounts] = useState<Counts>(NO_COUNTS);
  const countTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [translate, setTranslate] = useState<string | null>(null);

  // Counted once typing pauses, so a keystroke never pays for a whole-document
  // count; blocks not counted yet (a document just opened) are counted in short
  // slices, so keys typed meanwhile are not held up behind one long task.
  const recount = useCallback(() => {
    if (countTimer.current) clearTimeout(countTimer.current);
    let doc: PMNode | null = null;
    let at = 0;
    const step = () => {
      countTimer.current = null;
      const v = core.current?.view;
      if (!v || v.isDestroyed) return;
      const now = v.state.doc;
      if (now !== doc) {
        doc = now;
        at = 0;
      }
      at = warmCounts(now, at, performance.now() + COUNT_SLICE_MS);
      if (at < now.childCount) countTimer.current = setTimeout(step, 0);
      else setCounts(countDocument(now));
    };
    countTimer.current = setTimeout(step, 400);
  }, [core]);
  useEffect(() => () => {
    if (countTimer.current) clearTimeout(countTimer.current);
  }, []);

  // The lock follows every document the editor gets or emits.
  const record = protectOf(props.document);
  useEffect(() => {
    const p = protectOf(props.document);
    const lockNow = !!p?.enabled && unlockedRef.current !== (p.hash ?? '');
    if (lockNow !== lockedRef.current) {
      lockedRef.current = lockNow;
      setLocked(lockNow);
      core.current?.refreshProps();
    }
  }, [props.document, core]);

  const applyUnlocked = (hash: string) => {
    unlockedRef.current = hash;
    setUnlocked(hash);
    props.onUnlockChange?.(hash);
  };

  const submitUnlock = async (password: string) => {
    const hash = protectOf(props.document)?.hash ?? '';
    if (!(await checkProtectHash(password, hash))) return false;
    applyUnlocked(hash);
    lockedRef.current = false;
    setLocked(false);
    core.current?.refreshProps();
    view()?.focus();
    return true;
  };

  const setPassword = async (password: string) => {
    setAskPassword(false);
    const c = core.current;
    if (!c) return;
    const p = protectOf(c.current);
    if (!password) {
      // Blank: no password, so an existing lock goes.
      if (p?.enabled) {
        c.emitRecord('protect', { enabled: false, hash: '' });
        alert(t('doc.protectRemoved'));
      }
      return;
    }
    if (!canMakeProtectHash()) {
      alert(t('doc.protectNoCrypto'));
      return;
    }
    const hash = await makeProtectHash(password);
    applyUnlocked(hash);
    core.current?.emitRecord('protect', { enabled: true, hash });
  };

  const onLists = (lists: ReviewLists) => {
    treeComments.current = lists.comments;
    setComments((prev) => (sameShownComments(prev, lists.comments) ? prev : lists.comments));
    // The anchors may have moved on the page: the pane checks without redrawing the cards.
    for (const fn of moveListeners.current) fn();
    recount();
  };
  const onAnchorsMove = useCallback((fn: () => void) => {
    moveListeners.current.add(fn);
    return () => {
      moveListeners.current.delete(fn);
    };
  }, []);

  // ---- comment actions ----
  const addComment = () => {
    const v = view();
    if (!v || v.state.selection.empty) return;
    const text = window.prompt(t('doc.prompt.comment'), '');
    if (!text) return;
    const id = String(Date.now());
    const tr = insertComment(v.state, text, id);
    if (!tr) return;
    v.dispatch(tr);
    setActiveId(id);
    setEditingId(id);
  };

  const activateComment = (shown: CommentData) => {
    setActiveId(shown.id);
    const v = view();
    const c = current(shown);
    if (!v || !c) return;
    const node = v.state.doc.nodeAt(c.pos);
    if (node?.type.name !== 'comment_mark') return;
    v.dispatch(v.state.tr.setSelection(NodeSelection.create(v.state.doc, c.pos)).scrollIntoView());
  };

  const saveComment = (shown: CommentData, text: string) => {
    setEditingId(null);
    const v = view();
    if (!v) return;
    const c = current(shown);
    const tr = c && editComment(v.state, c, text);
    if (tr) v.dispatch(tr);
    v.focus();
  };

  const removeComment = (shown: CommentData) => {
    const v = view();
    if (!v) return;
    const c = current(shown);
    const tr = c && deleteComment(v.state, c);
    if (tr) v.dispatch(tr);
    setActiveId(null);
    setEditingId(null);
  };

  const anchorOf = useCallback((shown: CommentData) => {
    try {
      const c = currentComment(treeComments.current, shown);
      const d = c && view()?.nodeDOM(c.pos);
      return d instanceof Element ? d : null;
    } catch {
      return null;
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onCommentClick = (id: string) => {
    setActiveId(id);
    window.document.getElementById(`comment-card-${id}`)?.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
  };

  // ---- footnotes ----
  const addFootnote = () => {
    const v = view();
    if (!v) return;
    const text = window.prompt(t('doc.prompt.footnote'), '');
    if (!text) return;
    const tr = insertFootnote(v.state, text);
    if (tr) v.dispatch(tr);
    v.focus();
  };
  const editFootnote = (note: FootnoteData) => setNoteEdit({ num: note.num, text: note.text, pos: note.sectionPos });

  // ---- changes ----
  // The ribbon keeps the focus in the editor; only the walk through changes focuses it again.
  const act = (fn: (v: EditorView) => void) => () => {
    const v = view();
    if (v) fn(v);
  };
  const dispatchOr = (v: EditorView, tr: ReturnType<typeof resolveAll>) => tr && v.dispatch(tr);

  // ---- compare ----
  const runCompare = async () => {
    const backend = props.backend;
    if (!backend) return;
    try {
      const path = await backend.openFileDialog();
      if (!path) return;
      const res = await backend.openFile(path);
      if (!res?.document) {
        window.alert(`${t('doc.compareError')}: ${t('doc.compareUnsupported')}`);
        return;
      }
      const v = view();
      const mine = v ? collectParagraphTexts(v.state.doc) : [];
      const theirs = collectParagraphTexts(udmToProseMirror(res.document));
      setSets(computeDiffSets(mine, theirs));
      setTarget({ name: fileNameOf(path), doc: res.document });
    } catch (e) {
      window.alert(`${t('doc.compareError')}: ${e instanceof Error ? e.message : String(e)}`);
    }
  };
  const endCompare = () => {
    setTarget(null);
    setSets(EMPTY_SETS);
  };
  // Both views redraw their highlights when the sets change.
  useEffect(() => {
    const v = view();
    if (v) v.dispatch(v.state.tr.setMeta(DIFF_UPDATE, true).setMeta('addToHistory', false));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [sets]);

  // ---- proofing ----
  const spellErrors = props.spellErrors ?? [];
  const onSpell = () => {
    if (props.spellChecking) return;
    const v = view();
    if (!v) return;
    if (!spellErrors.length) {
      props.onManualSpellCheck?.(checkText ? checkText(v.state.doc) : v.state.doc.textContent);
      return;
    }
    const hit = nextErrorRange(v.state.doc, spellErrors.map((e) => e.word), v.state.selection.to);
    if (!hit) {
      window.alert(t('doc.spellNoErrors'));
      return;
    }
    v.dispatch(v.state.tr.setSelection(TextSelection.create(v.state.doc, hit.from, hit.to)).scrollIntoView());
    v.focus();
  };

  const askTranslate = () => {
    const v = view();
    if (!v) return;
    const { from, to } = v.state.selection;
    const text = translateText(v.state.doc.textBetween(from, to, '\n'), v.state.doc.textContent);
    if (text.trim()) setTranslate(text);
  };

  const readAloud = () => {
    const v = view();
    const text = v?.state.doc.textContent ?? '';
    if (!text.trim()) return;
    const synth = typeof window !== 'undefined' ? window.speechSynthesis : undefined;
    if (!synth || typeof SpeechSynthesisUtterance === 'undefined') {
      alert(t('doc.readAloudMissing'));
      return;
    }
    const u = new SpeechSynthesisUtterance(text.slice(0, 1000));
    u.lang = 'zh-CN';
    synth.speak(u);
  };

  const toggleProtect = () => {
    if (lockedRef.current) return; // the unlock dialog is already up
    setAskPassword(true);
  };

  // ---- what the editor places ----
  const spellIcon = props.spellChecking ? '⏳' : spellErrors.length ? '❗' : '✓';
  const spellLabel = props.spellChecking ? t('doc.spellChecking') : spellErrors.length ? `${t('doc.spell')}(${spellErrors.length})` : t('doc.spell');
  const spellTitle = props.spellChecking ? t('doc.spellChecking') : spellErrors.length ? t('doc.spellJumpTitle') : t('doc.spellRunTitle');

  const trackButton = (small: boolean, testId: string) => (
    <RibbonButton small={small} icon="✏️" label={t('doc.trackChanges')} active={trackOn} testId={testId} onClick={() => setTrackOn((on) => !on)} />
  );

  const groups = (onFind?: () => void): ReactNode => (
    <>
      <RibbonGroup label={t('doc.proofing')}>
        <RibbonButton icon="🔍" label={t('doc.findReplace')} disabled={!onFind} testId="doc-btn-findReplace" onClick={onFind} />
        <RibbonButton icon={spellIcon} label={spellLabel} title={spellTitle} testId="document-spellcheck" disabled={!props.onManualSpellCheck && !spellErrors.length} onClick={onSpell} />
        <RibbonButton icon="🌐" label={t('doc.translate')} title={t('doc.translateTitle')} testId="doc-btn-translate" onClick={askTranslate} />
        <RibbonButton icon="🔊" label={t('doc.readAloud')} title={t('doc.readAloudTitle')} testId="doc-btn-readAloud" onClick={readAloud} />
      </RibbonGroup>
      <RibbonGroup label={t('doc.revision')}>
        {trackButton(false, 'doc-btn-trackChangesReview')}
        <RibbonButton icon="💬" label={t('doc.annotation')} testId="doc-btn-commentReview" onClick={addComment} />
      </RibbonGroup>
      <RibbonGroup label={t('doc.changesNav')}>
        <RibbonButton icon="◀" label={t('doc.prevChange')} title={t('doc.prevChangeTitle')} testId="doc-btn-prevChange" onClick={act((v) => gotoChange(v, 'prev'))} />
        <RibbonButton icon="▶" label={t('doc.nextChange')} title={t('doc.nextChangeTitle')} testId="doc-btn-nextChange" onClick={act((v) => gotoChange(v, 'next'))} />
        <RibbonButton icon="✓" label={t('doc.accept')} title={t('doc.acceptTitle')} testId="doc-btn-accept" onClick={act((v) => dispatchOr(v, resolveCurrent(v.state, true)))} />
        <RibbonButton icon="✗" label={t('doc.reject')} title={t('doc.rejectTitle')} testId="doc-btn-reject" onClick={act((v) => dispatchOr(v, resolveCurrent(v.state, false)))} />
      </RibbonGroup>
      <RibbonGroup label={t('doc.changesAll')}>
        <RibbonButton icon="📥" label={t('doc.acceptAll')} title={t('doc.acceptAllTitle')} testId="doc-btn-acceptAll" onClick={act((v) => dispatchOr(v, resolveAll(v.state, true)))} />
        <RibbonButton icon="📤" label={t('doc.rejectAll')} title={t('doc.rejectAllTitle')} testId="doc-btn-rejectAll" onClick={act((v) => dispatchOr(v, resolveAll(v.state, false)))} />
      </RibbonGroup>
      <RibbonGroup label={t('doc.wordCount')}>
        <div className="qm-word-count" data-testid="doc-word-count">
          <span>
            {t('doc.chars')}: <b data-testid="doc-count-chars">{counts.chars}</b>
          </span>
          <span>
            {t('doc.words')}: <b data-testid="doc-count-words">{counts.words}</b>
          </span>
          <span>
            {t('doc.sentences')}: <b data-testid="doc-count-sentences">{counts.sentences}</b>
          </span>
          <span>
            {t('doc.paragraphs')}: <b data-testid="doc-count-paragraphs">{counts.paragraphs}</b>
          </span>
        </div>
      </RibbonGroup>
      <RibbonGroup label={t('doc.compareProtect')}>
        <RibbonButton icon="⚖️" label={t('doc.compare')} title={t('doc.compareTitle')} active={!!target} testId="doc-btn-compare" onClick={() => void runCompare()} />
        <RibbonButton icon="🔒" label={t('doc.protect')} title={locked ? t('doc.protectOn') : t('doc.protectTitle')} active={locked} testId="doc-btn-protect" onClick={toggleProtect} />
      </RibbonGroup>
    </>
  );

  const aside =
    comments.length > 0 ? (
      <CommentsPane
        comments={comments}
        activeId={activeId}
        editingId={editingId}
        title={t('doc.comments')}
        texts={{ edit: t('doc.editComment'), remove: t('doc.deleteComment') }}
        scrollRef={scrollRef}
        svgRef={svgRef}
        layoutKey={layoutKey}
        onActivate={activateComment}
        onEdit={(c) => setEditingId(c ? c.id : null)}
        onSave={saveComment}
        onDelete={removeComment}
        anchorOf={anchorOf}
        onAnchorsMove={onAnchorsMove}
      />
    ) : null;
  const overlay = comments.length > 0 ? <svg ref={svgRef} className="comment-links-layer" data-testid="comment-links" /> : null;

  const comparePane = target ? (
    <ComparePane
      name={target.name}
      doc={target.doc}
      added={sets.added}
      texts={{ compareWith: t('doc.compareWith'), add: t('doc.diffAdd'), del: t('doc.diffDel'), close: t('doc.close') }}
      editorScroll={scrollRef}
      onClose={endCompare}
    />
  ) : null;

  const okCancel = { ok: t('doc.ok'), cancel: t('doc.cancel') };
  const layer = (
    <>
      {locked && record?.enabled && (
        <UnlockDialog
          texts={{ title: t('doc.protectUnlockTitle'), hint: t('doc.protectUnlockHint'), placeholder: t('doc.protectEnterPwd'), unlock: t('doc.protectUnlock'), wrong: t('doc.protectWrongPwd') }}
          onSubmit={submitUnlock}
        />
      )}
      {askPassword && !locked && (
        <SetPasswordDialog
          texts={{ title: t('doc.protectTitle'), hint: t('doc.protectSetPwd'), password: t('doc.protectEnterPwd').replace(/[:：]\s*$/, ''), confirm: t('doc.protectConfirmPwd'), mismatch: t('doc.protectMismatch'), ...okCancel }}
          onSubmit={(p) => void setPassword(p)}
          onCancel={() => {
            setAskPassword(false);
            view()?.focus();
          }}
        />
      )}
      {noteEdit && (
        <FootnoteDialog
          title={footnoteDialogTitle(t('doc.prompt.footnote'), noteEdit.num)}
          initial={noteEdit.text}
          texts={okCancel}
          onClose={() => {
            setNoteEdit(null);
            view()?.focus();
          }}
          onSave={(text) => {
            const v = view();
            const tr = v && saveFootnoteEdit(v.state, noteEdit.pos, text);
            if (v && tr) v.dispatch(tr);
            setNoteEdit(null);
            v?.focus();
          }}
        />
      )}
      {translate !== null && (
        <AskDialog
          testId="doc-translate-ask"
          title={t('doc.translate')}
          message={t('doc.translateAsk', { count: [...translate].length, site: TRANSLATE_SITE })}
          texts={okCancel}
          onAnswer={(ok) => {
            const text = translate;
            setTranslate(null);
            if (ok && text) openExternalLink(translateUrl(text));
          }}
        />
      )}
    </>
  );

  const coreCallbacks = useMemo(
    () => ({
      isTrackChangesOn: () => trackRef.current,
      isLocked: () => lockedRef.current,
      getDeleted: () => deletedRef.current,
    }),
    [],
  );

  return {
    coreCallbacks,
    onLists,
    onCommentClick,
    comparing: !!target,
    ribbon: { groups, trackButton, addComment, addFootnote },
    scrollRef,
    overlay,
    aside,
    comparePane,
    layer,
    editFootnote,
    unlocked,
  };
}
