// Stand-ins for spelling marks and find/replace, behind their interfaces.
// Until they take these slots, reported words are not underlined and the find
// bar does not open.
import { Plugin, PluginKey } from 'prosemirror-state';

export function spellCheckPlugin(): Plugin {
  return new Plugin({ key: new PluginKey('spellCheck') });
}

export const searchKey = new PluginKey<{ count: number; active: number }>('search');

export function searchPlugin(): Plugin {
  return new Plugin({ key: searchKey });
}
