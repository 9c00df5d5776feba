// The back office's preview: this page includes the loader as an owner's site would, with the
// attributes the back office passes in the address.
import './preview.css';

const options = new URLSearchParams(location.search);
const script = document.createElement('script');
script.src = '/frontend/embed.js';
script.async = true;
for (const name of ['side', 'color', 'openText', 'title', 'label']) {
  const value = options.get(name);
  if (value) script.dataset[name] = value;
}
document.body.append(script);
