import { PRODUCT_NAME } from './product';

type T = (key: string, params?: Record<string, string | number>) => string;

/**
 * The sample note a Markdown tab shows when its file text cannot be read,
 * built in the current interface language.
 */
export function buildSampleMarkdown(t: T): string {
  const greeting = `Hello from ${PRODUCT_NAME}, by ${t('about.maker')}!`;
  const js = JSON.stringify(greeting);
  return [
    `# ${t('sample.md.title')}`,
    '',
    t('sample.md.intro'),
    '',
    `## ${t('sample.md.features')}`,
    '',
    `- ${t('sample.md.split')}`,
    `- ${t('sample.md.toc')}`,
    `- ${t('sample.md.highlight')}`,
    `- ${t('sample.md.tables')}`,
    '',
    `## ${t('sample.md.codeExample')}`,
    '',
    '```javascript',
    `console.log(${js});`,
    '```',
    '',
    '```python',
    `print(${js})`,
    '```',
    '',
    `## ${t('sample.md.table')}`,
    '',
    `| ${t('sample.md.feature')} | ${t('sample.md.status')} |`,
    '| --- | --- |',
    `| ${t('sample.md.doc')} | ✅ |`,
    `| ${t('sample.md.sheet')} | ✅ |`,
    `| ${t('sample.md.slide')} | ✅ |`,
    '| Markdown | ✅ |',
    '',
    `> ${t('sample.md.quote')}`,
    '',
    `### ${t('sample.md.h3')}`,
    '',
    t('sample.md.more'),
    '',
  ].join('\n');
}

/** The sample HTML page of the `sample.html` texts (no tab shows it yet). */
export function buildSampleHtml(t: T): string {
  return [
    '<!DOCTYPE html>',
    '<html>',
    '<head><meta charset="UTF-8"><title>' + PRODUCT_NAME + '</title></head>',
    '<body>',
    `  <h1>${PRODUCT_NAME}</h1>`,
    `  <p>${t('sample.html.body')}</p>`,
    `  <p>${t('sample.html.opensource')}</p>`,
    `  <p>${t('sample.html.preview')}</p>`,
    `  <h2>${t('sample.html.source')}</h2>`,
    `  <p>${t('sample.html.sandbox')}</p>`,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}
