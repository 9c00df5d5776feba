// Text without blanks far longer than any word (a remote answer of one 100 KB word) is cut into
// short chunks with a break opportunity between them. Browsers lay out one long word in time
// that grows much faster than its length (seconds at 100 KB in Arabic or Thai); chunks keep it
// short. Such runs are shown with `word-break: break-all` (class long-run), so their lines stay
// full; the joints add no character, so copied text is unchanged. Runs up to LONG characters,
// which include whole sentences of scripts written without blanks, are left as they are.

export const LONG = 1000;
export const CHUNK = 100;

const PIECES = /\s+|\S+/gu;
// A character with the combining marks that follow it, so no chunk starts with a mark.
const CLUSTERS = /\p{M}+|\P{M}\p{M}*/gu;

// Splits `text` into plain strings and long runs ({chunks: [...]}); `before` is the length of
// the run without blanks that ended the text before this one (the run goes on across elements).
// Gives the parts and the length of the run that ends this text.
export function cutRuns(text, before = 0) {
  const parts = [];
  let run = before;
  let plain = '';
  for (const [piece] of String(text).matchAll(PIECES)) {
    if (/^\s/u.test(piece)) {
      run = 0;
      plain += piece;
      continue;
    }
    if (run + piece.length <= LONG) {
      run += piece.length;
      plain += piece;
      continue;
    }
    // Offsets where a chunk starts, counted in characters with their marks.
    const cuts = [];
    let count = 0;
    let next = Math.max(0, CHUNK - run);
    CLUSTERS.lastIndex = 0;
    for (let m = CLUSTERS.exec(piece); m; m = CLUSTERS.exec(piece)) {
      if (count === next) {
        cuts.push(m.index);
        next += CHUNK;
      }
      count += 1;
    }
    if (run + count <= LONG) {
      run += count;
      plain += piece;
      continue;
    }
    if (plain) parts.push(plain);
    plain = '';
    const chunks = [];
    let from = 0;
    for (const cut of cuts) {
      chunks.push(piece.slice(from, cut));
      from = cut;
    }
    chunks.push(piece.slice(from));
    parts.push({ chunks });
    run = count - (next - CHUNK);
  }
  if (plain) parts.push(plain);
  return { parts, after: run };
}

// The same inside an element whose HTML is already in place: each long run becomes a
// span.long-run of chunks joined by <wbr>.
export function breakLongRuns(root) {
  const doc = root.ownerDocument;
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const texts = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(node);
  let before = 0;
  for (const node of texts) {
    const { parts, after } = cutRuns(node.data, before);
    before = after;
    if (parts.every((part) => typeof part === 'string')) continue;
    const pieces = parts.map((part) => {
      if (typeof part === 'string') return doc.createTextNode(part);
      const span = doc.createElement('span');
      span.className = 'long-run';
      part.chunks.forEach((chunk, i) => {
        if (i) span.append(doc.createElement('wbr'));
        span.append(chunk);
      });
      return span;
    });
    node.replaceWith(...pieces);
  }
}
