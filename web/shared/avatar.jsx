// A picture of a person or the bot, or the first letter of the name when there is no picture
// or it does not load (the seeded default avatars need not exist on disk).
import { useState } from 'preact/hooks';
import { safeUrl } from './sanitize.js';

export function Avatar({ url, name, class: cls = 'avatar', alt = '' }) {
  const [broken, setBroken] = useState('');
  const src = safeUrl(url);
  if (!src || broken === src) {
    return <span class={`${cls} letter`} aria-hidden="true">{(name || '?').slice(0, 1)}</span>;
  }
  return <img class={cls} src={src} alt={alt} onError={() => setBroken(src)} />;
}
