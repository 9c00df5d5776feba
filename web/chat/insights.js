// What each message led to, told to the server when the deployment keeps insights. The chat
// asks once whether it does, on the first message; telling never delays or disturbs the reader.
import { dataOf, send } from '../shared/api.js';

const BASE = '/api/user/insights';
// The server keeps far fewer characters; this only bounds what travels.
const SENT_CHARACTERS = 2000;

let enabled = null;

function insightsOn() {
  if (!enabled) {
    enabled = send(`${BASE}/get_insights_state`)
      .then(({ envelope }) => !!(dataOf(envelope) || {}).enabled)
      .catch(() => {
        enabled = null;  // asked again with the next message
        return false;
      });
  }
  return enabled;
}

// The request's body for a match (findAnswer's result) and the text sent.
export function outcomeOf(found, text) {
  if (found.type === 'command') return { outcome: 'command', id: found.command.id };
  if (found.type === 'api' || found.type === 'form') return { outcome: 'api', id: found.api.id };
  return { outcome: 'nothing', text: Array.from(text).slice(0, SENT_CHARACTERS).join('') };
}

export function report(found, text) {
  insightsOn().then((on) => {
    if (!on) return;
    send(`${BASE}/record_message`, { method: 'POST', body: outcomeOf(found, text) }).catch(() => {});
  });
}
