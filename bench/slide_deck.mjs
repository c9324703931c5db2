// The generated deck of the slide benchmarks: `slides` slides of `shapes`
// shapes each (five geometries, fills, runs, shadows, glows) as the shell
// hands decks to the editor. Nothing is committed.
export function benchDeck(slides = 200, shapes = 20) {
  const geoms = ['rect', 'roundRect', 'ellipse', 'triangle', 'star5'];
  return Array.from({ length: slides }, (_, s) => ({
    title: `Slide ${s + 1}`, content: '', bg: s % 7 === 0 ? '#1e293b' : '#ffffff', pageW: 12192000, pageH: 6858000, transition: '',
    shapes: Array.from({ length: shapes }, (_, i) => ({
      kind: 'text', geom: geoms[i % geoms.length],
      x: 300000 + (i % 5) * 2300000, y: 300000 + Math.floor(i / 5) * 1600000, cx: 2100000, cy: 1400000,
      fill: i % 3 === 0 ? '#4F46E5' : '', text: `Shape ${i + 1} of slide ${s + 1}`, sizePt: 14 + (i % 4) * 2,
      paras: i % 4 === 0 ? [{ align: 'c', runs: [{ text: `Shape ${i + 1}`, sizePt: 16, bold: true }, { text: ' runs', sizePt: 12 }] }] : undefined,
      shadow: i % 6 === 0, glow: i % 9 === 0,
    })),
  }));
}
