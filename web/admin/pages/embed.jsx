// The chat on the owner's own site: the one line to copy, made from a few choices, the sites
// the server lets frame it, and a live preview of a page that includes the line.
import { useEffect, useRef, useState } from 'preact/hooks';
import { dataOf, send } from '../../shared/api.js';
import { toast } from '../toasts.jsx';
import { Field } from '../ui.jsx';
import './embed.css';

const SIDES = [['right', '右下角'], ['left', '左下角']];
const DEFAULT_COLOR = '#245bdb';
const WIDTHS = [['desktop', '电脑'], ['phone', '手机']];

const attribute = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

// The line, with only the attributes that differ from the loader's defaults.
export function embedLine(origin, { side, color, openText, title }) {
  const parts = [`<script src="${origin}/frontend/embed.js" async`];
  if (side === 'left') parts.push(' data-side="left"');
  if (color && color.toLowerCase() !== DEFAULT_COLOR) parts.push(` data-color="${attribute(color)}"`);
  if (openText.trim()) parts.push(` data-open-text="${attribute(openText.trim())}"`);
  if (title.trim()) parts.push(` data-title="${attribute(title.trim())}"`);
  return `${parts.join('')}></script>`;
}

function previewUrl({ side, color, openText, title }) {
  const query = new URLSearchParams({ side, color });
  if (openText.trim()) query.set('openText', openText.trim());
  if (title.trim()) query.set('title', title.trim());
  return `/frontend/embed-preview.html?${query}`;
}

// The value after typing pauses, so the preview reloads once per change rather than per key.
function useSettled(value, ms = 400) {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), ms);
    return () => clearTimeout(timer);
  }, [JSON.stringify(value)]);
  return settled;
}

async function copy(text, fallback) {
  try {
    await navigator.clipboard.writeText(text);
    toast('ok', '已复制');
  } catch {
    // Without clipboard access the line is selected, ready for the keyboard's copy.
    fallback.focus();
    fallback.select();
    toast('error', '无法访问剪贴板，代码已选中，请按 Ctrl+C 复制');
  }
}

export function Embed() {
  const [values, set] = useState({ side: 'right', color: DEFAULT_COLOR, openText: '', title: '' });
  const [width, setWidth] = useState('desktop');
  const [origins, setOrigins] = useState(null);
  const [failure, setFailure] = useState('');
  useEffect(() => {
    send('/embed/get_embed_setting').then(({ envelope }) => setOrigins(dataOf(envelope).origins || []),
      (err) => setFailure(err.message));
  }, []);
  const line = embedLine(location.origin, values);
  const preview = previewUrl(useSettled(values));
  const code = useRef(null);
  return (
    <section class="page embed-page">
      <header class="page-head">
        <div>
          <h1>嵌入网站</h1>
          <p class="hint">把下面这一行放进你网站的页面（在 &lt;/body&gt; 之前），访客就能在角落打开聊天。</p>
        </div>
      </header>
      <div class="card">
        <h2>代码</h2>
        <div class="grid">
          <Field label="按钮位置" name="side" type="select" options={SIDES} values={values} set={set} />
          <Field label="主题颜色" name="color" type="color" values={values} set={set} />
          <Field label="按钮文字" name="openText" values={values} set={set} hint="留空时按钮只显示图标" />
          <Field label="窗口标题" name="title" values={values} set={set} hint="留空时显示机器人的站点标题" />
        </div>
        <label class="sr-only" for="embed-line">嵌入代码</label>
        <textarea id="embed-line" class="embed-line" readOnly rows={3} value={line} ref={code}
          data-test="embed-line" />
        <div class="actions">
          <button class="btn btn-primary" type="button" onClick={() => copy(line, code.current)}>复制代码</button>
        </div>
      </div>
      <div class="card" data-test="embed-origins">
        <h2>允许嵌入的网站</h2>
        {failure && <div class="notice notice-error" role="alert">{failure}</div>}
        {origins && origins.length > 0 && (
          <ul class="embed-origins">{origins.map((o) => <li key={o}><code>{o}</code></li>)}</ul>
        )}
        {origins && origins.length === 0 && (
          <p class="notice notice-info">还没有允许任何网站嵌入聊天，浏览器会拒绝在其他网站上显示它。请在部署设置 <code>ZV_EMBED_ORIGINS</code> 中写上你网站的地址（如 <code>https://shop.example</code>，多个用逗号分隔），重启服务后生效。</p>
        )}
        {origins && origins.length > 0 && (
          <p class="hint">要加上其他网站，修改部署设置 <code>ZV_EMBED_ORIGINS</code> 并重启服务。</p>
        )}
      </div>
      <div class="card">
        <div class="embed-preview-head">
          <h2>预览</h2>
          <div class="segmented" role="group" aria-label="预览宽度">
            {WIDTHS.map(([key, label]) => (
              <button key={key} type="button" class={`btn ${width === key ? 'btn-primary' : 'btn-default'}`}
                aria-pressed={width === key ? 'true' : 'false'} onClick={() => setWidth(key)}>{label}</button>
            ))}
          </div>
        </div>
        <iframe class={`embed-preview ${width}`} title="嵌入预览" src={preview} />
      </div>
    </section>
  );
}
