// The zoom as a ratio, for code created once that cannot see later props
// (table drags, picture resizing): the editor keeps `__docZoom` current.

declare global {
  interface Window {
    __docZoom?: number;
  }
}

export function zoomRatio(): number {
  const z = window.__docZoom;
  return typeof z === 'number' && z > 0 ? z : 1;
}
