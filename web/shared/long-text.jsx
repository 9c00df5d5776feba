// Plain text with its long runs without blanks cut into chunks (see long-runs.js).
import { useMemo } from 'preact/hooks';
import { cutRuns } from './long-runs.js';

export function LongText({ text }) {
  const parts = useMemo(() => cutRuns(text ?? '').parts, [text]);
  return parts.map((part, i) => (typeof part === 'string' ? part : (
    <span key={i} class="long-run">
      {part.chunks.map((chunk, j) => (j ? [<wbr key={j} />, chunk] : chunk))}
    </span>
  )));
}
