// Forms with changes not yet saved. Leaving the page, following an in-app link or closing such a
// form asks first, so nothing typed is lost by a stray click.
const open = new Set();
export const LEAVE_QUESTION = '有未保存的修改，确定离开吗？离开后这些修改将丢失。';
export const DISCARD_QUESTION = '放弃这个表单中未保存的修改吗？';

// Registers `isDirty` (a function) for as long as the form is shown; gives the unregistering call.
export function track(isDirty) {
  open.add(isDirty);
  return () => open.delete(isDirty);
}

export function anyUnsaved() {
  for (const isDirty of open) if (isDirty()) return true;
  return false;
}

// True when there is nothing to lose or the administrator agrees to lose it.
export function mayLeave(question = LEAVE_QUESTION) {
  return !anyUnsaved() || window.confirm(question);
}

addEventListener('beforeunload', (e) => {
  if (!anyUnsaved()) return;
  e.preventDefault();
  e.returnValue = '';
});
