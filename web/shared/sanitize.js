// Reply HTML comes from administrators and from remote services: it is shown only through this
// allow-list, so no script, event attribute or javascript: link survives, and links open in a
// new tab without access to this page.
import DOMPurify from 'dompurify';

const CONFIG = {
  ALLOWED_TAGS: [
    'a', 'b', 'strong', 'i', 'em', 'u', 's', 'del', 'ins', 'mark', 'small', 'sub', 'sup', 'br',
    'p', 'div', 'span', 'font', 'blockquote', 'pre', 'code', 'hr', 'ul', 'ol', 'li', 'dl', 'dt',
    'dd', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'img', 'table', 'thead', 'tbody', 'tr', 'th', 'td',
  ],
  ALLOWED_ATTR: ['href', 'src', 'alt', 'title', 'style', 'color', 'width', 'height', 'colspan',
    'rowspan', 'target', 'rel'],
  ALLOW_DATA_ATTR: false,
  ALLOWED_URI_REGEXP: /^(?:https?:|mailto:|tel:|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i,
};

DOMPurify.addHook('afterSanitizeAttributes', (node) => {
  if (node.tagName === 'A' && node.hasAttribute('href')) {
    node.setAttribute('target', '_blank');
    node.setAttribute('rel', 'noopener noreferrer');
  } else if (node.hasAttribute('target')) {
    node.removeAttribute('target');
  }
  // Styles may colour and size text; they may not fetch anything.
  const style = node.getAttribute && node.getAttribute('style');
  if (style && /url\s*\(|expression\s*\(|@import/i.test(style)) node.removeAttribute('style');
});

export function clean(html) {
  return DOMPurify.sanitize(String(html ?? ''), CONFIG);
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
