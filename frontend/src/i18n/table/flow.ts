import type { TranslationFamily } from '../types';

// The flowchart template's box texts.
const flow: TranslationFamily = {
  'flow.step': { en: 'Step', zh: '步骤' },
  'flow.content': { en: 'Content', zh: '内容' },
  'flow.start': { en: 'Start', zh: '开始' },
  'flow.userInput': { en: 'User Input', zh: '用户输入' },
  'flow.process': { en: 'Process', zh: '处理' },
  'flow.aiAnalysis': { en: 'AI Analysis', zh: 'AI 分析' },
  'flow.decision': { en: 'Decision', zh: '判断' },
  'flow.complete': { en: 'Complete?', zh: '是否完成' },
  'flow.end': { en: 'End', zh: '结束' },
  'flow.output': { en: 'Output Result', zh: '输出结果' },
};

export default flow;
