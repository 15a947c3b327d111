// Body of an async function run in a page: the wall clock in milliseconds at
// which the page's load finished, by the page's own record, or null while the
// view still shows the about:blank it starts with. Asking does not move the
// moment it answers. The shell's and the baseline's pages are asked alike.
if (location.protocol !== 'qualmor:') return null;
if (document.readyState !== 'complete') {
  await new Promise((done) => addEventListener('load', done, { once: true }));
}
// The load event's end is recorded once its handlers have run.
await new Promise((done) => setTimeout(done));
return performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd;
