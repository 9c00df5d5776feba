// A bot reply as the chat shows it: the text, images, video, audio, key-value items and buttons
// of the reply record, or the HTML of a default message or a command. The back office's preview
// renders with the same component, so preview and chat never differ.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { showHtml, safeUrl } from './sanitize.js';

// Cleaned once per change of the HTML, not at every render of the list around it.
export function Html({ html, class: cls = 'html' }) {
  const ref = useRef(null);
  useLayoutEffect(() => {
    if (ref.current) showHtml(ref.current, html);
  }, [html]);
  if (!html) return null;
  return <div class={cls} ref={ref} />;
}

const KEY_VALUES = ['first', 'second', 'third', 'fourth', 'fifth', 'sixth'].map(
  (n) => `${n}_key_value`,
);

export function isFill(button) {
  return /^fill/i.test(button.business || '') || (!!button.fill_content &&
    button.business !== 'sendCommand' && button.business !== 'openUrl');
}

function buttonClass(b) {
  const style = /^[a-z]+$/.test(b.button_style_type || '') ? b.button_style_type : 'default';
  return `btn btn-${style}${b.button_is_plain ? ' is-plain' : ''}${b.button_is_round ? ' is-round' : ''}`;
}

// onAction(button) runs sendCommand and fill buttons; openUrl buttons are plain links.
export function Buttons({ buttons, onAction, disabled }) {
  if (!buttons || !buttons.length) return null;
  return (
    <div class="buttons">
      {buttons.map((b, i) => {
        if (b.business === 'openUrl') {
          const href = safeUrl(b.url);
          return (
            <a key={i} class={buttonClass(b)} href={href || undefined} target="_blank"
              rel="noopener noreferrer" aria-disabled={href ? undefined : 'true'}>
              {b.name}
            </a>
          );
        }
        return (
          <button key={i} type="button" class={buttonClass(b)} disabled={disabled}
            title={isFill(b) ? b.fill_tip || undefined : undefined}
            onClick={() => onAction && onAction(b)}>
            {b.name}
          </button>
        );
      })}
    </div>
  );
}

export function Media({ images, video, audio }) {
  const pictures = (images || []).map((img) => safeUrl(img && img.url)).filter(Boolean);
  const videoUrl = safeUrl(video);
  const audioUrl = safeUrl(audio);
  return (
    <>
      {pictures.length > 0 && (
        <div class="images">
          {pictures.map((url, i) => (
            <a key={i} href={url} target="_blank" rel="noopener noreferrer">
              <img src={url} alt="图片" loading="lazy" />
            </a>
          ))}
        </div>
      )}
      {videoUrl && <video class="video" src={videoUrl} controls playsinline preload="metadata" />}
      {audioUrl && <audio class="audio" src={audioUrl} controls preload="metadata" />}
    </>
  );
}

export function DataItems({ items }) {
  if (!items || !items.length) return null;
  return (
    <ol class="data-items">
      {items.map((item, i) => (
        <li key={item.did || i} class="data-item">
          {KEY_VALUES.map((k) => item[k] && <Html key={k} class="kv" html={item[k]} />)}
        </li>
      ))}
    </ol>
  );
}

// The reply record of a custom API.
export function Reply({ reply, onAction, disabled }) {
  if (!reply) return null;
  return (
    <div class="reply">
      <Html html={reply.content} />
      <Media images={reply.images} video={reply.video_url} audio={reply.audio_url} />
      <DataItems items={reply.data} />
      <Buttons buttons={reply.buttons} onAction={onAction} disabled={disabled} />
    </div>
  );
}
