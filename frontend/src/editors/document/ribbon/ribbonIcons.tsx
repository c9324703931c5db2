// The ribbon's line icons: 14 px on a 16 × 16 grid, drawn in the button's colour.
import type { ReactNode } from 'react';

function Icon({ children }: { children: ReactNode }) {
  return (
    <svg width={14} height={14} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.4} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {children}
    </svg>
  );
}

const lines = (xs: [number, number][]) => xs.map(([x1, x2], i) => <line key={i} x1={x1} y1={3 + i * 3.3} x2={x2} y2={3 + i * 3.3} />);

export const IconAlignLeft = () => <Icon>{lines([[2, 14], [2, 10], [2, 14], [2, 10]])}</Icon>;
export const IconAlignCenter = () => <Icon>{lines([[2, 14], [4, 12], [2, 14], [4, 12]])}</Icon>;
export const IconAlignRight = () => <Icon>{lines([[2, 14], [6, 14], [2, 14], [6, 14]])}</Icon>;
export const IconAlignJustify = () => <Icon>{lines([[2, 14], [2, 14], [2, 14], [2, 14]])}</Icon>;

export const IconBulletList = () => (
  <Icon>
    {[4, 8, 12].map((y) => (
      <g key={y}>
        <circle cx={3} cy={y} r={0.8} fill="currentColor" />
        <line x1={6} y1={y} x2={14} y2={y} />
      </g>
    ))}
  </Icon>
);

export const IconNumberList = () => (
  <Icon>
    {[4, 8, 12].map((y, i) => (
      <g key={y}>
        <text x={1.5} y={y + 2} fontSize={5} fill="currentColor" stroke="none">{i + 1}</text>
        <line x1={6} y1={y} x2={14} y2={y} />
      </g>
    ))}
  </Icon>
);

const indent = (right: boolean) => (
  <Icon>
    <line x1={2} y1={3} x2={14} y2={3} />
    <line x1={7} y1={8} x2={14} y2={8} />
    <line x1={2} y1={13} x2={14} y2={13} />
    <polyline points={right ? '2,6 4.5,8 2,10' : '5,6 2.5,8 5,10'} />
  </Icon>
);
export const IconIndentInc = () => indent(true);
export const IconIndentDec = () => indent(false);

const space = (up: boolean) => (
  <Icon>
    <line x1={7} y1={up ? 4 : 13} x2={14} y2={up ? 4 : 13} />
    <line x1={7} y1={up ? 9 : 8} x2={14} y2={up ? 9 : 8} opacity={0.4} />
    <line x1={3} y1={3} x2={3} y2={13} />
    <polyline points={up ? '1.5,5 3,3 4.5,5' : '1.5,11 3,13 4.5,11'} />
  </Icon>
);
export const IconSpaceBefore = () => space(true);
export const IconSpaceAfter = () => space(false);

const script = (up: boolean) => (
  <Icon>
    <line x1={2} y1={4} x2={9} y2={13} />
    <line x1={9} y1={4} x2={2} y2={13} />
    <text x={10.5} y={up ? 6 : 15} fontSize={6} fill="currentColor" stroke="none">2</text>
  </Icon>
);
export const IconSuperscript = () => script(true);
export const IconSubscript = () => script(false);

const bar = (color: string | undefined) => <rect x={2} y={13} width={12} height={2.5} fill={color ?? 'currentColor'} stroke="none" />;

export const IconFontColor = ({ color }: { color?: string }) => (
  <Icon>
    <polyline points="4,11 8,2 12,11" />
    <line x1={5.5} y1={8} x2={10.5} y2={8} />
    {bar(color)}
  </Icon>
);

export const IconHighlight = ({ color = '#fef08a' }: { color?: string }) => (
  <Icon>
    <path d="M5 10 L10 3 L13 5 L8 12 Z" />
    <line x1={5} y1={10} x2={4} y2={12} />
    {bar(color)}
  </Icon>
);

export const IconShading = ({ color }: { color?: string }) => (
  <Icon>
    <path d="M8 2 C8 2 4 7 4 9 a4 4 0 0 0 8 0 C12 7 8 2 8 2 Z" />
    {bar(color)}
  </Icon>
);

const valign = (y: number) => (
  <Icon>
    <line x1={2} y1={y} x2={14} y2={y} />
    <rect x={4} y={y === 2 ? 4 : y === 14 ? 8 : 5} width={3} height={3} />
    <rect x={9} y={y === 2 ? 4 : y === 14 ? 8 : 9} width={3} height={3} />
  </Icon>
);
export const IconVAlignTop = () => valign(2);
export const IconVAlignMiddle = () => valign(8);
export const IconVAlignBottom = () => valign(14);
