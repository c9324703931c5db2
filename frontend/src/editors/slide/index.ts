// The slide editor's public face: the component, its model and the pure
// operations the other parts of the editor build on.
export { SlideEditor, type SlideEditorProps } from './SlideEditor';
export { SlideThumb } from './SlideThumb';
export * from './model';
export * from './units';
export * from './presets';
export * from './convert';
export * from './deck';
export * from './history';
export * from './elements';
export * from './draw';
export * from './placeholders';
export { nextSlideId } from './ids';
export { useSlideEditor, type SlideEditorActions } from './useSlideEditor';
