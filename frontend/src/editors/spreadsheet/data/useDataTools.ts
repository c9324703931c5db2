// The data tools bound to a mounted editor.
import { useEffect, useState } from 'react';
import type { WorkbookStore } from '../model/store';
import { DataTools } from './tools';

export function useDataTools(store: WorkbookStore, t: (key: string) => string) {
  const [tools] = useState(() => new DataTools(store));
  tools.t = t;
  useEffect(() => tools.attach(), [tools]);
  return tools;
}

/** A file chooser for the given types; the chosen file's text, or null when none was chosen or it could not be read. */
export function pickTextFile(accept: string): Promise<string | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.onchange = () => {
      const file = input.files?.[0];
      if (!file) return resolve(null);
      file.text().then(resolve, () => resolve(null));
    };
    input.click();
  });
}
