// Elements made one by one rather than from markup: a page that allows only trusted types for
// HTML still shows the widget, and no text from the script tag is ever read as markup.

export function el(tag, attrs = {}, children = []) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs)) node.setAttribute(name, value);
  node.append(...children);
  return node;
}

const NS = 'http://www.w3.org/2000/svg';

// A 24-pixel line icon of one path, hidden from screen readers (its button is named).
export function svg(d) {
  const icon = document.createElementNS(NS, 'svg');
  icon.setAttribute('viewBox', '0 0 24 24');
  icon.setAttribute('aria-hidden', 'true');
  const path = document.createElementNS(NS, 'path');
  path.setAttribute('d', d);
  icon.append(path);
  return icon;
}

const DEFAULT = '#245bdb';

// The launcher's colour from data-color (#rgb or #rrggbb, else the chat's blue) and the text
// colour that reads on it: black or white, whichever contrasts more.
export function colorsFor(value) {
  let hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.test(value || '') ? value.slice(1) : DEFAULT.slice(1);
  if (hex.length === 3) hex = hex.replace(/./g, '$&$&');
  const channel = (i) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const light = 0.2126 * channel(0) + 0.7152 * channel(2) + 0.0722 * channel(4);
  // White on it gives (1.05)/(L+.05), black (L+.05)/(.05); the larger wins.
  const fore = 1.05 / (light + 0.05) >= (light + 0.05) / 0.05 ? '#fff' : '#000';
  return { back: `#${hex}`, fore };
}
