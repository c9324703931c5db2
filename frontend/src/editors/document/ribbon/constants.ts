// The ribbon's fixed tables: colours, line heights, spacing menus, paper colours.

export const COLORS = [
  '#000000', '#7F7F7F', '#8C4510', '#1F3864', '#2E75B6', '#217046', '#404040', '#595959', '#C45911', '#FFC000', '#548235',
  '#7030A0', '#808080', '#BFBFBF', '#F2F2F2', '#D6DCE4', '#DEEBF7', '#E2EFD9',
] as const;

export const HL_COLORS = ['#fef08a', '#fed7aa', '#fca5a5', '#bbf7d0', '#bfdbfe', '#fbcfe8', '#e9d5ff', '#d4d4d8'] as const;

export const LINE_HEIGHTS: readonly { label: string; value: string }[] = [
  { label: '1.0', value: '1.0' },
  { label: '1.5', value: '1.5' },
  { label: '1.75', value: '1.75' },
  { label: '2.0', value: '2.0' },
  { label: '固定28pt (公文)', value: '28pt' },
  { label: '固定30pt', value: '30pt' },
];

export const SHADING_SWATCHES = ['', '#f1f5f9', '#fef3c7', '#dbeafe', '#dcfce7', '#fce7f3'] as const;

export const CHAR_SPACINGS = ['0px', '0.5px', '1px', '1.5px', '2px', '3px', '-1px', '-0.5px'] as const;

export const LETTER_SPACINGS: readonly { key: string; value: string }[] = [
  { key: 'doc.charSpacing', value: '' },
  { key: 'doc.spacing.loose', value: '0.5px' },
  { key: 'doc.spacing.looser', value: '1px' },
  { key: 'doc.spacing.tight', value: '-0.5px' },
];

export const EYE_CARE_COLOR = '#c7edcc';

export const PAPER_COLORS: readonly { color: string; key: string }[] = [
  { color: '#ffffff', key: 'doc.bgWhite' },
  { color: EYE_CARE_COLOR, key: 'doc.bgEyeGreen' },
  { color: '#f5f5dc', key: 'doc.bgBeige' },
  { color: '#faf3e0', key: 'doc.bgCream' },
  { color: '#e8e8e8', key: 'doc.bgGray' },
  { color: '#fff5e6', key: 'doc.bgWarm' },
];

export type PanelName = 'shapes' | 'wordArt' | 'textColor' | 'highlight' | 'shading' | 'pageBg' | 'formula' | 'symbols';
export type RibbonTab = 'home' | 'insert' | 'layout' | 'review' | 'view';
export const RIBBON_TABS: readonly RibbonTab[] = ['home', 'insert', 'layout', 'review', 'view'];
