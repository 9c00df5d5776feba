// A row one page offers another to start from: the insights page's "add as a command" opens the
// commands page with its add form filled in. Taken once.
const drafts = new Map();

export function offerDraft(kind, row) {
  drafts.set(kind, row);
}

export function takeDraft(kind) {
  const row = drafts.get(kind) || null;
  drafts.delete(kind);
  return row;
}
