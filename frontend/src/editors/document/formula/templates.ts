// The formula editor's tables: templates by category, symbol groups, sizes.

export interface FormulaTemplate {
  label: string;
  latex: string;
}

const letters = (pairs: string): FormulaTemplate[] =>
  pairs.split(' ').map((p) => {
    const [label, latex] = p.split('=');
    return { label, latex };
  });

const matrix = (env: string) => `\\begin{${env}} a & b \\\\ c & d \\end{${env}}`;

export const FORMULA_CATEGORIES: { name: string; items: FormulaTemplate[] }[] = [
  {
    name: '基础代数',
    items: [
      { label: 'a²+b²=c²', latex: 'a^2 + b^2 = c^2' },
      { label: 'x = (−b±√(b²−4ac))/2a', latex: 'x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}' },
      { label: '分数 a/b', latex: '\\frac{a}{b}' },
      { label: '根号 √x', latex: '\\sqrt{x}' },
      { label: 'n次根', latex: '\\sqrt[n]{x}' },
      { label: '幂 xⁿ', latex: 'x^{n}' },
      { label: '下标 xₙ', latex: 'x_{n}' },
      { label: '绝对值 |x|', latex: '\\left| x \\right|' },
    ],
  },
  {
    name: '求和/求积',
    items: [
      { label: '∑ 求和', latex: '\\sum_{i=1}^{n} a_i' },
      { label: '∏ 求积', latex: '\\prod_{i=1}^{n} a_i' },
      { label: '∑ 带条件', latex: '\\sum_{\\substack{1 \\le i \\le n \\\\ i \\neq j}} a_i' },
    ],
  },
  {
    name: '积分',
    items: [
      { label: '∫ 定积分', latex: '\\int_{a}^{b} f(x)\\, dx' },
      { label: '∬ 二重', latex: '\\iint_{D} f(x,y)\\, dx\\, dy' },
      { label: '∮ 围道', latex: '\\oint_{C} f(z)\\, dz' },
      { label: '极限 lim', latex: '\\lim_{x \\to \\infty} f(x)' },
    ],
  },
  {
    name: '微积分',
    items: [
      { label: "f'", latex: "f'(x)" },
      { label: '偏导数 ∂', latex: '\\frac{\\partial f}{\\partial x}' },
      { label: '二阶导', latex: '\\frac{d^2 y}{dx^2}' },
      { label: '梯度 ∇', latex: '\\nabla f' },
    ],
  },
  {
    name: '矩阵',
    items: [
      { label: '2×2 矩阵', latex: matrix('pmatrix') },
      { label: '括号矩阵', latex: matrix('bmatrix') },
      { label: '行列式', latex: matrix('vmatrix') },
      { label: '3×3 矩阵', latex: '\\begin{pmatrix} a & b & c \\\\ d & e & f \\\\ g & h & i \\end{pmatrix}' },
    ],
  },
  {
    name: '集合/逻辑',
    items: [
      { label: '∈ 属于', latex: 'x \\in A' },
      { label: '⊂ 子集', latex: 'A \\subset B' },
      { label: '∩ 交', latex: 'A \\cap B' },
      { label: '∪ 并', latex: 'A \\cup B' },
      { label: '∀ 任意', latex: '\\forall x \\in A' },
      { label: '∃ 存在', latex: '\\exists x \\in A' },
      { label: '⇒ 蕴含', latex: 'P \\Rightarrow Q' },
      { label: '⇔ 等价', latex: 'P \\Leftrightarrow Q' },
    ],
  },
  {
    name: '希腊字母',
    items: letters(
      'α=\\alpha β=\\beta γ=\\gamma δ=\\delta θ=\\theta λ=\\lambda μ=\\mu π=\\pi σ=\\sigma φ=\\phi ω=\\omega Δ=\\Delta Σ=\\Sigma Ω=\\Omega Φ=\\Phi Ψ=\\Psi',
    ),
  },
  {
    name: '关系/运算',
    items: letters(
      '≠=\\neq ≤=\\leq ≥=\\geq ≈=\\approx ≡=\\equiv ∝=\\propto ±=\\pm ×=\\times ÷=\\div ·=\\cdot ∞=\\infty ∠=\\angle ⊥=\\perp ∥=\\parallel ∅=\\emptyset',
    ),
  },
  {
    name: '箭头',
    items: letters('→=\\to ⇒=\\Rightarrow ⟶=\\longrightarrow ↔=\\leftrightarrow ⇔=\\Leftrightarrow ↑=\\uparrow ↓=\\downarrow'),
  },
];

export const SYMBOL_CATEGORIES: { name: string; chars: string }[] = [
  { name: '希腊', chars: 'αβγδεζηθικλμνξοπρστυφχψωΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ' },
  { name: '运算', chars: '±×÷·∗∘∝∞∠∇∂√∫∮∑∏∩∪∅¬' },
  { name: '关系', chars: '≠≤≥≈≡≅⊂⊃⊆⊇∈∉∀∃∧∨⇒⇔' },
  { name: '箭头', chars: '←↑→↓↔↕↖↗↘↙⇒⇐⇔⟶⟵⟷' },
  { name: '圈号', chars: '①②③④⑤⑥⑦⑧⑨⑩ⒶⒷⒸⓐⓑⓒ' },
  { name: '罗马', chars: 'ⅠⅡⅢⅣⅤⅥⅦⅧⅨⅩⅪⅫⅰⅱⅲⅳⅴⅵⅶⅷⅸⅹ' },
];

export const MATH_FONT_SIZES: { label: string; value: string }[] = [
  { label: '默认', value: '' },
  ...[14, 16, 18, 20, 24, 28, 32, 36, 48].map((n) => ({ label: `${n}px`, value: String(n) })),
];

export const TEMPLATE_COUNT = FORMULA_CATEGORIES.reduce((n, c) => n + c.items.length, 0);
export const SYMBOL_COUNT = SYMBOL_CATEGORIES.reduce((n, c) => n + [...c.chars].length, 0);

/** The field's text with `insert` in place of its selection, and the caret right after it. */
export function insertAtSelection(value: string, start: number, end: number, insert: string): { value: string; caret: number } {
  const a = Math.max(0, Math.min(start, value.length));
  const b = Math.max(a, Math.min(end, value.length));
  return { value: value.slice(0, a) + insert + value.slice(b), caret: a + insert.length };
}
