// Conversions between the model document and the editor tree.
export { udmToProseMirror, blockToNodes, inlinesToNodes, MAX_DEPTH } from './toEditor';
export {
  proseMirrorToUDM,
  convertTopNode,
  convertRenamed,
  assembleDocument,
  nodeToBlocks,
  withDocumentRecords,
  DOCUMENT_RECORD_KEYS,
  type Converted,
  type ModelComment,
} from './fromEditor';
export { blockKind, type BlockKind } from './blockKind';
export { PARA_PROP_KEYS } from './props';
export { ptToPx, sizeToPt } from './fontSize';
export { NOMINAL_CONTENT_W } from './tables';
export { WRAP_MODES, wrapAttrs, effectiveWrapMode, floatToAttrs, attrsToFloat, type WrapMode } from './wrap';
