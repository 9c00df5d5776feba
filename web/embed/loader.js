// The line another site includes to show the chat:
//   <script src="https://<server>/frontend/embed.js" async></script>
// with optional data-side="left", data-color="#0a7d5a", data-label (the launcher's name for
// screen readers), data-open-text (a word beside its icon) and data-title (the panel's title).
// It adds one element to the page: a launcher button and a panel, inside a shadow root so that
// the page's styles do not reach them and theirs do not leak out. Nothing is fetched until the
// panel is first opened; the chat then runs in a frame of the server's own page, and the two
// talk by postMessage, each checking where a message comes from.
import { CSS } from './style.js';
import { colorsFor, el, svg } from './dom.js';

const script = document.currentScript;
const TAG = 'zv-chat-widget';

function start() {
  if (document.querySelector(TAG)) return; // the line included twice
  const server = new URL(script.src).origin;
  const data = script.dataset;
  const title = data.title || '在线咨询';
  const label = data.label || `打开聊天：${title}`;
  const colors = colorsFor(data.color);
  const chatUrl = new URL('/frontend/', server);
  chatUrl.search = new URLSearchParams({ embed: '1', host: location.origin });

  const host = el(TAG);
  const root = host.attachShadow({ mode: 'open' });
  const css = CSS.replaceAll('%side%', data.side === 'left' ? 'left' : 'right')
    .replaceAll('%back%', colors.back).replaceAll('%fore%', colors.fore);
  if (root.adoptedStyleSheets && window.CSSStyleSheet && CSSStyleSheet.prototype.replaceSync) {
    // A constructed sheet is not inline markup: a page whose policy forbids inline styles keeps
    // the widget's look.
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(css);
    root.adoptedStyleSheets = [sheet];
  } else {
    root.append(el('style', {}, [css]));
  }

  const badge = el('span', { class: 'badge', hidden: '', 'aria-hidden': 'true' });
  const launcher = el('button', {
    class: 'launcher', type: 'button', 'aria-label': label, 'aria-expanded': 'false',
    'aria-controls': 'zv-panel', title: label,
  }, [
    svg('M4 5h16v11H8l-4 4z'),
    data.openText ? el('span', { class: 'text' }, [data.openText]) : '',
    badge,
  ]);
  const close = el('button', { class: 'close', type: 'button', 'aria-label': '关闭聊天', title: '关闭' },
    [svg('M6 6l12 12M18 6L6 18')]);
  const heading = el('span', { class: 'title' }, [title]);
  const failed = el('p', { class: 'failed', hidden: '' }, [
    '聊天暂时无法在此打开。',
    el('a', { href: new URL('/', server).href, target: '_blank', rel: 'noopener' }, ['在新窗口中打开']),
  ]);
  const panel = el('div', { id: 'zv-panel', class: 'panel', role: 'dialog', 'aria-label': title, hidden: '' },
    [el('div', { class: 'bar' }, [heading, close]), failed]);
  root.append(launcher, panel);
  document.body.append(host);

  let frame = null;
  let ready = false;
  let unread = 0;
  const post = (type) => {
    if (ready) frame.contentWindow.postMessage({ zv: 'embed', type }, server);
  };
  const showUnread = () => {
    const shown = unread > 0 && panel.hidden;
    badge.hidden = !shown;
    badge.textContent = unread > 99 ? '99+' : String(unread);
    launcher.setAttribute('aria-label', shown ? `${label}（${unread} 条新消息）` : label);
  };

  function open() {
    if (!frame) {
      frame = el('iframe', { src: chatUrl.href, title });
      // A frame that loads but never says it is ready was refused (this site is not among the
      // server's embedding sites) or broke: the panel then offers the chat in its own window.
      frame.addEventListener('load', () => setTimeout(() => {
        failed.hidden = ready;
        frame.hidden = !ready;
      }, 5000));
      panel.insertBefore(frame, failed);
    }
    panel.hidden = false;
    launcher.setAttribute('aria-expanded', 'true');
    showUnread();
    (ready ? frame : close).focus();
    post('open');
  }

  function shut() {
    if (panel.hidden) return;
    panel.hidden = true;
    launcher.setAttribute('aria-expanded', 'false');
    post('closed');
    launcher.focus();
  }

  launcher.addEventListener('click', () => (panel.hidden ? open() : shut()));
  close.addEventListener('click', shut);
  root.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !panel.hidden) {
      e.stopPropagation();
      shut();
    }
  });
  window.addEventListener('message', (e) => {
    // Only the framed chat itself, on the server's origin, is listened to.
    if (!frame || e.source !== frame.contentWindow || e.origin !== server) return;
    const m = e.data;
    if (!m || m.zv !== 'embed') return;
    if ((m.type === 'ready' || m.type === 'title') && !data.title && typeof m.title === 'string' && m.title) {
      heading.textContent = m.title;
      panel.setAttribute('aria-label', m.title);
      frame.title = m.title;
    }
    if (m.type === 'ready') {
      ready = true;
      failed.hidden = true;
      frame.hidden = false;
      if (panel.hidden) post('closed');
      else {
        frame.focus();
        post('open');
      }
    } else if (m.type === 'close') {
      shut();
    } else if (m.type === 'unread' && Number.isInteger(m.count) && m.count >= 0) {
      unread = m.count;
      showUnread();
    }
  });
}

if (script && script.src) {
  if (document.body) start();
  else document.addEventListener('DOMContentLoaded', start, { once: true });
}
