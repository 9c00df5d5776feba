// What a `style` attribute of remote or administrator HTML may keep: colour and emphasis of text.
// Nothing that positions, sizes, hides or overlays, and no value that can hold an address or a
// function other than a plain colour. The text is read as the browser reads it (comments, then
// backslash escapes) before it is judged, so `u\72l(` is seen as `url(`.

const PROPERTIES = new Set([
  'color', 'background', 'background-color', 'font-weight', 'font-style', 'font-variant',
  'text-decoration', 'text-decoration-line', 'text-decoration-style', 'text-decoration-color',
  'text-transform', 'text-align',
]);

const COLOUR_ARGUMENT = String.raw`(?:[\d.,%\s/+-]|deg|g?rad|turn|none)*`;
const TOKEN = [
  String.raw`#(?:[\da-f]{3,4}|[\da-f]{6}|[\da-f]{8})`,
  String.raw`(?:rgba?|hsla?)\(${COLOUR_ARGUMENT}\)`,
  String.raw`-?[a-z][a-z-]*`,
  String.raw`\d+(?:\.\d+)?`,
].join('|');
const VALUE = new RegExp(String.raw`^(?:${TOKEN})(?:\s+(?:${TOKEN}))*$`);
const IMPORTANT = /\s*!\s*important\s*$/;

// Comments count as a blank, as they separate tokens.
function withoutComments(text) {
  return text.replace(/\/\*[\s\S]*?(?:\*\/|$)/g, ' ');
}

// Backslash escapes: up to six hex digits and one optional blank, or the escaped character.
function unescape(text) {
  return text.replace(/\\(?:([\da-fA-F]{1,6})[ \t\n\r\f]?|(\r\n|[\s\S])|$)/g, (_, hex, other) => {
    if (hex) {
      const code = Number.parseInt(hex, 16);
      const valid = code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
      return String.fromCodePoint(valid ? code : 0xfffd);
    }
    if (other === undefined) return '\ufffd';
    return /^[\r\n\f]/.test(other) ? '' : other;
  });
}

// The declarations of a style attribute that may stay, as [property, value] pairs.
export function allowedDeclarations(styleText) {
  const text = unescape(withoutComments(String(styleText ?? '')));
  const kept = [];
  for (const declaration of text.split(';')) {
    const colon = declaration.indexOf(':');
    if (colon < 0) continue;
    const property = declaration.slice(0, colon).trim().toLowerCase();
    const value = declaration.slice(colon + 1).replace(IMPORTANT, '').trim().toLowerCase();
    if (PROPERTIES.has(property) && VALUE.test(value)) kept.push([property, value]);
  }
  return kept;
}
