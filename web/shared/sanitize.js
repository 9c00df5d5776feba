// Reply HTML comes from administrators and from remote services: it is shown only through this
// allow-list, so no script, event attribute, javascript: link, class or id survives, links open
// in a new tab without access to this page, and styles keep colour and emphasis only.
//
// The pages' policy refuses style attributes written as HTML, so they are renamed before the
// HTML is parsed (parse-prep.js) and the kept declarations are set through the element's style
// object once the element is in the page, which the policy allows.
import DOMPurify from 'dompurify';
import { breakLongRuns } from './long-runs.js';
import { allowedDeclarations } from './style-filter.js';
import { CARRIER, prepareHtml } from './parse-prep.js';

const CONFIG = {
  ALLOWED_TAGS: [
    'a', 'b', 'strong', 'i', 'em', 'u', 's', 'del', 'ins', 'mark', 'small', 'sub', 'sup', 'br',
    'p', 'div', 'span', 'font', 'blockquote', 'pre', 'code', 'hr', 'ul', 'ol', 'li', 'dl', 'dt',
    'dd', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'img', 'table', 'thead', 'tbody', 'tr', 'th', 'td',
  ],
  ALLOWED_ATTR: ['href', 'src', 'alt', 'title', 'color', 'width', 'height', 'colspan', 'rowspan'],
  ALLOW_DATA_ATTR: false,
  ALLOWED_URI_REGEXP: /^(?:https?:|mailto:|tel:|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i,
  RETURN_DOM_FRAGMENT: true,
};

// Declarations of the elements of the fragment being cleaned, set once they are in the page.
let styled = null;

DOMPurify.addHook('uponSanitizeAttribute', (node, data) => {
  if (data.attrName !== CARRIER && data.attrName !== 'style') return;
  const kept = allowedDeclarations(data.attrValue);
  if (kept.length && styled) styled.push([node, kept]);
  data.keepAttr = false;
});

DOMPurify.addHook('afterSanitizeAttributes', (node) => {
  if (node.tagName === 'A' && node.hasAttribute('href')) {
    node.setAttribute('target', '_blank');
    node.setAttribute('rel', 'noopener noreferrer');
  }
  // A picture without a text alternative is named as one, so screen readers say what it is.
  if (node.tagName === 'IMG' && !node.hasAttribute('alt')) {
    node.setAttribute('alt', node.getAttribute('title') || '图片');
  }
  // Only pictures take a size, and the stylesheet bounds it to the bubble.
  if (node.tagName !== 'IMG') {
    node.removeAttribute?.('width');
    node.removeAttribute?.('height');
  }
});

// Replaces the content of `element` with the cleaned `html`.
export function showHtml(element, html) {
  styled = [];
  let fragment;
  let declarations;
  try {
    fragment = DOMPurify.sanitize(prepareHtml(html), CONFIG);
    declarations = styled;
  } finally {
    styled = null;
  }
  element.replaceChildren(fragment);
  for (const [node, kept] of declarations) {
    for (const [property, value] of kept) node.style.setProperty(property, value);
  }
  breakLongRuns(element);
}

// The text that reply HTML shows, without its markup.
export function textOfHtml(html) {
  return DOMPurify.sanitize(prepareHtml(html), CONFIG).textContent;
}

// Addresses this site puts into src and href itself: web addresses, same-site paths, and the
// blob: addresses that only this page's own scripts can make (a picture before its upload).
export function safeUrl(url) {
  const text = String(url ?? '').trim();
  if (!text) return '';
  try {
    const parsed = new URL(text, window.location.href);
    return ['http:', 'https:', 'blob:'].includes(parsed.protocol) ? text : '';
  } catch {
    return '';
  }
}
