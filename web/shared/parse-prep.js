// The pages' policy refuses style attributes, style elements and event handler attributes, and
// the browser reports each one it parses, even in a document made only to be sanitised. So
// before reply HTML is parsed, style attributes are renamed CARRIER (the sanitiser reads their
// declarations, then removes them), event handler attributes get the prefix "zv-" (the
// sanitiser removes them), and style elements are taken out (the sanitiser would drop them and
// their content). Tags are found as the HTML tokenizer of a document without scripting finds
// them (comments, quoted values, raw text elements, CDATA inside SVG and MathML); should this
// ever disagree with the browser, as it can in odd foreign content, what is left is still
// refused by the policy and removed by the sanitiser.

export const CARRIER = 'zv-style';

const RAW_TEXT = new Set(['script', 'style', 'textarea', 'title', 'xmp', 'iframe', 'noembed',
  'noframes', 'plaintext']);
const FOREIGN = new Set(['svg', 'math']);
const BLANK = /[\t\n\f\r ]/;
const NAME_END = /[\t\n\f\r />]/;
const ATTRIBUTE_NAME_END = /[\t\n\f\r />=]/;
const LETTER = /[A-Za-z]/;

// Index after the comment that starts at `at` ("<!--").
function commentEnd(html, at) {
  const body = at + 4;
  if (html.startsWith('>', body)) return body + 1;
  if (html.startsWith('->', body)) return body + 2;
  const ends = [html.indexOf('-->', body), html.indexOf('--!>', body)].filter((i) => i >= 0);
  if (!ends.length) return html.length;
  const end = Math.min(...ends);
  return end + (html.startsWith('-->', end) ? 3 : 4);
}

function skipWhile(html, i, pattern) {
  while (i < html.length && pattern.test(html[i])) i += 1;
  return i;
}

function skipUntil(html, i, pattern) {
  while (i < html.length && !pattern.test(html[i])) i += 1;
  return i;
}

// Reads the attributes of a tag from `i` (after its name); gives the index after the tag and
// the edits of its style and event handler attributes.
function readAttributes(html, i) {
  const edits = [];
  for (;;) {
    i = skipWhile(html, i, /[\t\n\f\r /]/);
    if (i >= html.length) return { end: i, edits };
    if (html[i] === '>') return { end: i + 1, edits };
    const start = i;
    i = skipUntil(html, i + 1, ATTRIBUTE_NAME_END);
    const name = html.slice(start, i).toLowerCase();
    if (name === 'style') edits.push({ at: start, length: name.length, text: CARRIER });
    else if (name.startsWith('on')) edits.push({ at: start, length: 0, text: 'zv-' });
    i = skipWhile(html, i, BLANK);
    if (html[i] !== '=') continue;
    i = skipWhile(html, i + 1, BLANK);
    const quote = html[i];
    if (quote === '"' || quote === "'") {
      const close = html.indexOf(quote, i + 1);
      i = close < 0 ? html.length : close + 1;
    } else {
      i = skipUntil(html, i, /[\t\n\f\r >]/);
    }
  }
}

// Index of the end tag that closes a raw text element opened before `i`.
function rawTextEnd(html, i, name) {
  if (name === 'plaintext') return html.length;
  const close = new RegExp(`</${name}(?=[\\t\\n\\f\\r />]|$)`, 'gi');
  close.lastIndex = i;
  const found = close.exec(html);
  return found ? found.index : html.length;
}

export function prepareHtml(text) {
  const html = String(text ?? '');
  const edits = [];
  let foreign = 0;
  let i = 0;
  while (i < html.length) {
    const open = html.indexOf('<', i);
    if (open < 0) break;
    const next = html[open + 1] ?? '';
    if (html.startsWith('<!--', open)) {
      i = commentEnd(html, open);
    } else if (foreign && html.startsWith('<![CDATA[', open)) {
      const close = html.indexOf(']]>', open + 9);
      i = close < 0 ? html.length : close + 3;
    } else if (next === '!' || next === '?' || (next === '/' && !LETTER.test(html[open + 2] ?? ''))) {
      // A bogus comment (or "</>"), up to the next ">".
      const close = html.indexOf('>', open);
      i = close < 0 ? html.length : close + 1;
    } else if (next === '/') {
      const nameEnd = skipUntil(html, open + 2, NAME_END);
      if (FOREIGN.has(html.slice(open + 2, nameEnd).toLowerCase())) foreign = Math.max(0, foreign - 1);
      i = readAttributes(html, nameEnd).end;
    } else if (LETTER.test(next)) {
      const nameEnd = skipUntil(html, open + 1, NAME_END);
      const name = html.slice(open + 1, nameEnd).toLowerCase();
      const tag = readAttributes(html, nameEnd);
      if (FOREIGN.has(name) && html[tag.end - 2] !== '/') foreign += 1;
      i = !foreign && RAW_TEXT.has(name) ? rawTextEnd(html, tag.end, name) : tag.end;
      if (name === 'style') {
        // Outside SVG and MathML the element goes with its text and its end tag.
        if (!foreign && i < html.length) i = readAttributes(html, i + '</style'.length).end;
        edits.push({ at: open, length: (foreign ? tag.end : i) - open, text: '' });
      } else {
        edits.push(...tag.edits);
      }
    } else {
      i = open + 1;
    }
  }
  if (!edits.length) return html;
  let out = '';
  let from = 0;
  for (const { at, length, text: replacement } of edits) {
    out += html.slice(from, at) + replacement;
    from = at + length;
  }
  return out + html.slice(from);
}
