// Stand-in for the spreadsheet editor, behind the props the shell gives the
// real one: it lists each sheet's cell values and hands the workbook back at
// mount, as the real editor does.
import { useEffect, useRef } from 'react';
import type { SheetData } from '../../types/sheet';

export interface SpreadsheetEditorProps {
  title: string;
  initialSheets?: SheetData[];
  onSheetsChange?: (sheets: SheetData[]) => void;
  initialRows?: number;
  initialCols?: number;
}

function cellValue(v: unknown): string {
  if (v && typeof v === 'object' && 'value' in v) return String((v as { value: unknown }).value ?? '');
  return v === null || v === undefined ? '' : String(v);
}

export function StandInSpreadsheetEditor({ title, initialSheets, onSheetsChange }: SpreadsheetEditorProps) {
  const sheets = useRef<SheetData[]>(
    initialSheets && initialSheets.length > 0 ? initialSheets : [{ name: title, cells: {} }, { name: 'Sheet2', cells: {} }],
  );
  const cb = useRef(onSheetsChange);
  cb.current = onSheetsChange;
  useEffect(() => {
    cb.current?.(sheets.current);
  }, []);
  return (
    <div className="h-full overflow-auto p-4 text-[var(--color-text)]" data-testid="spreadsheet-editor" data-standin="spreadsheet">
      {sheets.current.map((s, i) => (
        <section key={i} className="mb-4">
          <h3 className="font-semibold" data-testid="sheet-name">{s.name}</h3>
          <pre className="whitespace-pre-wrap" data-testid="sheet-cells">
            {Object.entries(s.cells ?? {})
              .map(([k, v]) => `${k}: ${cellValue(v)}`)
              .join('\n')}
          </pre>
        </section>
      ))}
    </div>
  );
}

export default StandInSpreadsheetEditor;
