// Stand-in for the format painter, behind its interface.
import { Plugin, PluginKey } from 'prosemirror-state';

export function formatPainterPlugin(): Plugin {
  return new Plugin({ key: new PluginKey('formatPainter') });
}
