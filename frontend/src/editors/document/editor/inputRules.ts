// Typing shortcuts at the start of a text block: "# " to "### " make headings,
// "- " a bullet list, "1. " a numbered list, "> " a quote, "``` " a code block.
import { inputRules, textblockTypeInputRule, wrappingInputRule } from 'prosemirror-inputrules';
import type { Schema } from 'prosemirror-model';
import type { Plugin } from 'prosemirror-state';

export function editorInputRules(schema: Schema): Plugin {
  const n = schema.nodes;
  return inputRules({
    rules: [
      textblockTypeInputRule(/^#\s$/, n.heading, { level: 1 }),
      textblockTypeInputRule(/^##\s$/, n.heading, { level: 2 }),
      textblockTypeInputRule(/^###\s$/, n.heading, { level: 3 }),
      wrappingInputRule(/^\s*-\s$/, n.bullet_list),
      wrappingInputRule(
        /^(\d+)\.\s$/,
        n.ordered_list,
        (match) => ({ start: Number(match[1]) }),
        (match, node) => node.childCount + Number(node.attrs.start) === Number(match[1]),
      ),
      wrappingInputRule(/^>\s$/, n.blockquote),
      textblockTypeInputRule(/^```\s$/, n.code_block),
    ],
  });
}
